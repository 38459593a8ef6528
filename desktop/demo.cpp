// The demo bot. It plays like a person who reads the screen: it finds buttons and tiles by
// their node names in the running scene, taps their centres in view pixels, and waits for
// the frames the game needs. Every screen it reaches is saved as a numbered PNG.
#include "desktop/demo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "runner/bootstrap.h"
#include "runner/hands.h"

namespace {

constexpr int kSettleFrames = 45;    // lets grow-in and slide actions finish before a picture
constexpr int kScreenTimeout = 240;  // frames to wait for a screen before giving up
constexpr int kTapsBeforeLosing = 12;
constexpr int kPicturesFlyIn = 200;  // the four pictures fly in one after another

eng::Director& director() { return eng::Director::instance(); }

class Bot {
public:
    Bot(std::string dir, int w, int h)
        : dir_(std::move(dir)), renderer_(eng::Renderer::createSoftware(w, h)) {}

    void frames(int n) { hands::frames(n); }

    std::string screen() const { return hands::screen(); }

    bool waitFor(const std::function<bool()>& done, int limit = kScreenTimeout) {
        return hands::waitFor(done, limit);
    }

    bool waitForScreen(const std::string& name) {
        bool ok = hands::waitForScreen(name, kScreenTimeout);
        if (!ok)
            std::fprintf(stderr, "demo: %s did not appear (still on %s)\n", name.c_str(),
                         screen().c_str());
        return ok;
    }

    // A person's tap: the finger rests a frame, and the game has a frame to answer before the
    // next move. The pictures are timed with it (a popup opened on release grows in a frame
    // later than after a tap at once).
    void tapAt(const eng::Node& node) {
        hands::tapView(hands::viewCentre(node), 1);
        hands::frames(1);
    }

    bool tap(const std::string& name) {
        eng::Node* node = hands::find(name);
        if (!node) {
            std::fprintf(stderr, "demo: no '%s' to tap on %s\n", name.c_str(), screen().c_str());
            return false;
        }
        tapAt(*node);
        return true;
    }

    void back() {
        hands::key(eng::KeyCode::Back);
        hands::frames(1);
    }

    void picture(const std::string& name) {
        ++count_;
        char file[128];
        std::snprintf(file, sizeof file, "%02d_%s.png", count_, name.c_str());
        renderer_->draw(director().getRunningScene());
        const std::string path = dir_ + "/" + file;
        if (renderer_->savePng(path))
            written_.push_back(path);
        else
            failed_ = true;
    }

    // One game of the mode screen now running: tap black tiles, take a picture on the way,
    // then lose on purpose (or let the clock end it) and picture the result popup.
    void playGame(const std::string& mode) {
        const std::string modeScreen = screen();
        frames(70);  // the board's key and touch switches come on after a second
        int taps = 0, idle = 0;
        bool pictured = false;
        auto running = [&] { return !hands::find("popup_layer") && screen() == modeScreen; };
        // Between rows of a gliding board there may be no black tile to tap for a while.
        while (running() && taps < kTapsBeforeLosing && idle < kScreenTimeout) {
            eng::Node* black = hands::lowestBlackTile();
            if (!black) {
                frames(1);
                ++idle;
                continue;
            }
            tapAt(*black);
            ++taps;
            idle = 0;
            frames(4);
        }
        for (int tries = 0; running() && tries < 20; ++tries) {
            if (!pictured) {
                picture(mode + "_play");
                pictured = true;
            }
            if (eng::Node* plain = hands::plainTile()) tapAt(*plain);
            frames(10);
        }
        if (!waitFor([] { return hands::find("popup_layer") != nullptr; }, 600))
            std::fprintf(stderr, "demo: no result popup in %s\n", mode.c_str());
        if (!pictured) picture(mode + "_play");
        frames(kSettleFrames + 30);
        picture(mode + "_popup");
    }

    // From a result popup back to the mode selection screen.
    void leavePopup() {
        if (!tap("level_button")) back();
        if (!waitFor([&] { return screen() == "Main_LevelScreen"; }, 120)) {
            back();
            waitForScreen("Main_LevelScreen");
        }
        frames(kSettleFrames);
    }

    bool failed() const { return failed_; }
    const std::vector<std::string>& written() const { return written_; }

private:
    std::string dir_;
    std::unique_ptr<eng::Renderer> renderer_;
    int count_ = 0;
    bool failed_ = false;
    std::vector<std::string> written_;
};

// The bot's taps on the menus: the finger rests a frame, then a frame for the answer.
constexpr hands::Pace kMenuPace{0, 1, 1};

struct DemoMode {
    const char* name;  // of its pictures
    ModeId mode;
};

void playModes(Bot& bot) {
    const DemoMode games[] = {
        {"classic", ModeId::Classic},
        {"arcade", ModeId::Arcade},
        {"time", ModeId::Time},
        {"alert", ModeId::Alert},
    };
    for (const DemoMode& m : games) {
        if (bot.screen() != "Main_LevelScreen") return;
        if (!hands::enterMode(m.mode, kMenuPace)) {
            std::fprintf(stderr, "demo: %s did not start\n", m.name);
            continue;
        }
        bot.playGame(m.name);
        bot.leavePopup();
    }
}

// From the mode selection screen to the picture screen, once its pictures are in place.
bool openPictures(Bot& bot) {
    bot.tap("deco_tile[9]");
    if (!bot.waitForScreen("Piano_BG_level_screen")) return false;
    bot.frames(kPicturesFlyIn);
    return true;
}

}  // namespace

int runDemo(const Options& opts) {
    std::error_code ec;
    std::filesystem::create_directories(opts.demoDir, ec);
    // Without --store the demo keeps its own fresh store beside its pictures: it must not
    // write the player's best scores, and a fresh store shows the locked Alert mode.
    Options run = opts;
    if (run.storePath.empty()) {
        run.storePath = (std::filesystem::path(opts.demoDir) / "demo-settings.json").string();
        std::filesystem::remove(run.storePath, ec);
    }
    Startup game = startGame(run, AudioOutput::Silent);
    if (!game.launched) {
        stopGame();
        return 1;
    }
    int rc = 0;
    {
        Bot bot(opts.demoDir, opts.windowWidth, opts.windowHeight);
        bot.frames(1);
        if (bot.waitForScreen("MainScreen")) {
            bot.frames(kSettleFrames);
            bot.picture("main");
            bot.tap("play_button");
        }
        if (bot.waitForScreen("Main_LevelScreen")) {
            bot.frames(kSettleFrames);
            bot.picture("modes");
            // Alert is locked at first: its button opens the rate prompt, whose rate
            // button unlocks it.
            eng::Node* lock = hands::find("lock_sprite");
            if (lock && hands::insideWindow(hands::viewCentre(*lock))) {
                bot.tap("deco_tile[7]");
                if (bot.waitFor([] { return hands::find("Rate_Us_Popup_screen") != nullptr; })) {
                    bot.frames(kSettleFrames);
                    bot.picture("rate_prompt");
                    bot.tap("rate_button");
                    bot.frames(kSettleFrames);
                }
            } else {
                std::fprintf(stderr,
                             "demo: Alert is unlocked in this store; no rate prompt to show\n");
            }
            if (openPictures(bot)) {
                bot.picture("pictures");
                bot.tap("back_button");
                bot.waitForScreen("Main_LevelScreen");
                bot.frames(kSettleFrames);
            }
            playModes(bot);
            // Last, Classic over the first picture.
            if (bot.screen() == "Main_LevelScreen" &&
                hands::enterMode(ModeId::ClassicPicture, kMenuPace)) {
                bot.playGame("classic_picture");
                bot.leavePopup();
            }
        }
        if (bot.failed() || bot.written().empty()) rc = 1;
        std::printf("demo: %zu pictures in %s\n", bot.written().size(), opts.demoDir.c_str());
    }
    stopGame();
    return rc;
}
