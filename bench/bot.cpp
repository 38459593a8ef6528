#include "bench/bot.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "desktop/bootstrap.h"
#include "engine/director.h"
#include "engine/input.h"
#include "game/board.h"

namespace bench {
namespace {

std::string storePath;

eng::Director& director() { return eng::Director::instance(); }

bool shown(const eng::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

eng::Node* findIn(eng::Node* node, const std::string& name) {
    if (node->getName() == name && shown(node)) return node;
    for (eng::Node* child : node->getChildren())
        if (eng::Node* found = findIn(child, name)) return found;
    return nullptr;
}

bool insideWindow(eng::Vec2 view) {
    const eng::Size frame = director().getView()->getFrameSize();
    return view.x > 0 && view.x < frame.width && view.y > 0 && view.y < frame.height;
}

// The board's tiles that pass keep(), with their view centres; calls visit for each.
void eachTile(const std::function<bool(const eng::Sprite*)>& keep,
              const std::function<void(eng::Sprite*, eng::Vec2)>& visit) {
    PianoBoard* b = board();
    if (!b) return;
    const int count = 4 * b->rules().rows;
    for (int k = 1; k <= count; ++k) {
        eng::Sprite* t = b->tile[k];
        if (!t || !t->isVisible() || !keep(t)) continue;
        const eng::Vec2 view = viewCentre(t);
        if (insideWindow(view)) visit(t, view);
    }
}

}  // namespace

bool launch(unsigned long long seed) {
    eng::Director::instance().reset();
    storePath = (std::filesystem::temp_directory_path() /
                 ("quaverly_bench_" + std::to_string(::getpid()) + ".json"))
                    .string();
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

std::string screen() {
    eng::Node* layer = screenLayer();
    return layer ? layer->getName() : std::string();
}

eng::Node* screenLayer() {
    eng::Scene* scene = director().getRunningScene();
    if (!scene || scene->childCount() == 0) return nullptr;
    return scene->getChildren().front();
}

PianoBoard* board() { return dynamic_cast<PianoBoard*>(screenLayer()); }

eng::Node* find(const std::string& name) {
    eng::Scene* scene = director().getRunningScene();
    return scene ? findIn(scene, name) : nullptr;
}

eng::Vec2 viewCentre(const eng::Node* node) {
    const eng::Size s = node->getContentSize();
    return director().convertToUI(node->convertToWorldSpace({s.width / 2, s.height / 2}));
}

void frames(int n) {
    for (int i = 0; i < n; ++i) director().stepFrame();
}

bool waitForScreen(const std::string& name, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (screen() == name) return true;
        director().stepFrame();
    }
    if (screen() == name) return true;
    std::fprintf(stderr, "bench: %s did not come (still on %s)\n", name.c_str(), screen().c_str());
    return false;
}

void tapView(eng::Vec2 view) {
    director().dispatcher().dispatchTouch(eng::TouchPhase::Down, view);
    director().dispatcher().dispatchTouch(eng::TouchPhase::Up, view);
}

bool tap(const std::string& name) {
    eng::Node* node = find(name);
    if (!node) {
        std::fprintf(stderr, "bench: no '%s' to tap on %s\n", name.c_str(), screen().c_str());
        return false;
    }
    tapView(viewCentre(node));
    return true;
}

void backKey() {
    director().dispatcher().dispatchKey(eng::KeyCode::Back, true);
    director().dispatcher().dispatchKey(eng::KeyCode::Back, false);
}

eng::Node* lowestBlackTile() {
    eng::Node* best = nullptr;
    float bestY = -1;
    eachTile(
        [](const eng::Sprite* t) {
            return t->getOpacity() == board::kBlackOpacity && t->getColor() == eng::colors::kBlack;
        },
        [&](eng::Sprite* t, eng::Vec2 view) {
            if (view.y > bestY) {
                bestY = view.y;
                best = t;
            }
        });
    return best;
}

eng::Node* plainTile() {
    eng::Node* found = nullptr;
    eachTile(
        [](const eng::Sprite* t) {
            return t->getOpacity() != board::kBlackOpacity && t->getTag() != board::kFinishTag &&
                   t->getColor() == eng::colors::kWhite;
        },
        [&](eng::Sprite* t, eng::Vec2) {
            if (!found) found = t;
        });
    return found;
}

bool tapBlackTile() {
    eng::Node* t = lowestBlackTile();
    if (!t) return false;
    tapView(viewCentre(t));
    return true;
}

bool enterMode(const char* decoTile, const char* screenName) {
    if (screen() == "MainScreen") {
        frames(45);
        if (!tap("play_button")) return false;
        if (!waitForScreen("Main_LevelScreen")) return false;
    }
    if (screen() != "Main_LevelScreen") return false;
    // The mode selection switches input on once its build is done; give it its entrance.
    frames(45);
    if (!tap(decoTile)) return false;
    if (!waitForScreen(screenName)) return false;
    // The board's input switch comes back on after a second.
    frames(70);
    return true;
}

bool unlockAlert() {
    frames(45);
    if (!tap("deco_tile[7]")) return false;
    for (int i = 0; i < 120 && !find("rate_button"); ++i) frames(1);
    frames(45);
    if (!tap("rate_button")) return false;
    frames(45);
    return true;
}

bool startBoard(unsigned long long seed, const char* decoTile, const char* screenName) {
    if (!launch(seed)) return false;
    if (std::string(screenName) == "Piano_Alert") {
        frames(45);
        if (!tap("play_button") || !waitForScreen("Main_LevelScreen") || !unlockAlert())
            return false;
    }
    if (!enterMode(decoTile, screenName)) return false;
    if (!tapBlackTile()) {
        std::fprintf(stderr, "bench: no black tile to start %s\n", screenName);
        return false;
    }
    frames(1);
    return boardRunning(screenName);
}

bool boardRunning(const char* screenName) {
    PianoBoard* b = board();
    return b && !b->popup_layer && screen() == screenName;
}

}  // namespace bench
