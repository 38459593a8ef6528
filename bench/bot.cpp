/*
 * Plays the game without drawing, so that benchmarks can measure a real board. A launch resets the
 * director and starts the game on a store file of its own, and the taps then go through the
 * runner's hands. startBoard chains the steps: launch, the Alert unlock where needed, the mode's
 * screen, the first tap. Call shutDown after a run, since only it stops the game.
 */
#include "bench/bot.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/director.h"
#include "engine/input.h"
#include "game/board.h"
#include "runner/bootstrap.h"
#include "runner/hands.h"

namespace bench {
namespace {

// Set by launch and read by shutDown; while empty, there is no file to remove.
std::string storePath;

}  // namespace

bool launch(unsigned long long seed) {
    eng::Director::instance().reset();
    storePath = (std::filesystem::temp_directory_path() /
                 ("quaverly_bench_" + std::to_string(::getpid()) + ".json"))
                    .string();
    // A file left by an earlier launch under the same process id would bring its best scores and
    // Alert unlock into this run.
    std::filesystem::remove(storePath);
    Options opts;
    opts.storePath = storePath;
    opts.seed = seed;
    opts.language = "en";
    Startup s = startGame(opts, AudioOutput::Silent);
    if (!s.launched) {
        std::fprintf(stderr, "bench: the game did not launch\n");
        return false;
    }
    return waitForScreen("MainScreen");
}

void shutDown() {
    stopGame();
    if (!storePath.empty()) std::filesystem::remove(storePath);
}

bool waitForScreen(const std::string& name, int limit) {
    if (hands::waitForScreen(name, limit)) return true;
    std::fprintf(stderr, "bench: %s did not come (still on %s)\n", name.c_str(),
                 hands::screen().c_str());
    return false;
}

bool tap(const std::string& name) {
    if (hands::tap(name)) return true;
    std::fprintf(stderr, "bench: no '%s' to tap on %s\n", name.c_str(), hands::screen().c_str());
    return false;
}

bool tapBlackTile() {
    eng::Node* t = hands::lowestBlackTile();
    if (!t) return false;
    hands::tapView(hands::viewCentre(*t));
    return true;
}

bool enterMode(ModeId mode) {
    // Each menu screen gets its entrance before the bot taps.
    if (!hands::enterMode(mode, {45, 0, 0})) {
        std::fprintf(stderr, "bench: %s did not come (on %s)\n", hands::screenOf(mode),
                     hands::screen().c_str());
        return false;
    }
    // The board's input switch comes back on after a second.
    hands::frames(70);
    // At 60 frames a second, 70 frames last about 1.17 s, just past that second.
    return true;
}

bool unlockAlert() {
    hands::frames(45);
    if (!tap("deco_tile[7]")) return false;
    // The result is not needed here: if the prompt never came, the tap below fails and reports it.
    hands::waitFor([] { return hands::find("rate_button") != nullptr; }, 120);
    hands::frames(45);
    if (!tap("rate_button")) return false;
    hands::frames(45);
    return true;
}

bool startBoard(unsigned long long seed, ModeId mode) {
    if (!launch(seed)) return false;
    // The store starts empty, so Alert is locked on every launch and must be unlocked first.
    if (mode == ModeId::Alert) {
        hands::frames(45);
        if (!tap("play_button") || !waitForScreen("Main_LevelScreen") || !unlockAlert())
            return false;
    }
    if (!enterMode(mode)) return false;
    if (!tapBlackTile()) {
        std::fprintf(stderr, "bench: no black tile to start %s\n", hands::screenOf(mode));
        return false;
    }
    hands::frames(1);
    return boardRunning(hands::screenOf(mode));
}

bool boardRunning(const char* screenName) {
    // The null check comes first because screens without a board give none.
    PianoBoard* b = hands::board();
    return b && !b->popup()->popup_layer && hands::screen() == screenName;
}

}  // namespace bench
