// A seeded monkey over the whole game: touches (down, moves, up) on, beside and between
// the nodes of whatever screen is up, black tiles more often than chance would pick them,
// back keys, trips to the background, and frames between. It checks the whole time what
// no screen may ever do, whichever screen it is on:
//   - at most one scene change per frame, and none outside a frame;
//   - the settings file parses after every flush and holds the first-launch keys with
//     their types; best times only go down and best scores only go up;
//   - once the input switch goes off it is back on within 60 frames (1.0 s), unless a
//     scene change is pending or has happened since;
//   - a frame never runs while the game is in the background;
//   - now and then the screen is drawn and its node tree written as a driver reads it,
//     and the tree is valid JSON.
// QUAVERLY_SOAK_FRAMES (default 200000, on the design window; a quarter and an eighth of it
// more on two other windows) and QUAVERLY_SOAK_SEED (default 1) choose the run.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "runner/automation_tree.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "tests/reliability/harness.h"

namespace {

using reliability::Game;
using reliability::ScratchDir;

unsigned long long envNumber(const char* name, unsigned long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The first-launch keys and which way each best result may move.
struct StoredKey {
    const char* key;
    eng::StoredValue::Type type;
    int direction;  // -1: only goes down (a best time), +1: only goes up, 0: fixed
};
const StoredKey kFirstLaunchKeys[] = {
    {keys::kFirstLaunch, eng::StoredValue::Type::Int, 0},
    {keys::kClassicBest, eng::StoredValue::Type::Float, -1},
    {keys::kClassicPictureBest, eng::StoredValue::Type::Float, -1},
    {keys::kArcadeBest, eng::StoredValue::Type::Int, +1},
    {keys::kTimeBest, eng::StoredValue::Type::Int, +1},
    {keys::kAlertBest, eng::StoredValue::Type::Int, +1},
};

float asNumber(const eng::StoredValue& v) {
    return v.type == eng::StoredValue::Type::Int ? static_cast<float>(v.i) : v.f;
}

// Screens are scenes, except the two that open over one: the rate prompt and the result
// popup. The monkey must reach all of them.
const char* const kScreens[] = {
    "MainScreen",       "Main_LevelScreen", "Piano_BG_level_screen", "Piano_Classic",
    "Piano_Classic_BG", "Piano_Arcade",     "Piano_Alert",           "Piano_Time",
};
const char* const kOverlays[] = {"Rate_Us_Popup_screen", "popup_layer"};

class Monkey {
public:
    Monkey(uint64_t seed, const std::string& storePath, eng::Size window,
           const std::string& language)
        : rng_(seed), storePath_(storePath), window_(window) {
        Game::Config config;
        config.storePath = storePath;
        config.language = language;
        config.windowWidth = static_cast<int>(window.width);
        config.windowHeight = static_cast<int>(window.height);
        config.seed = seed;
        config.keepEvents = false;
        config.onEvent = [this](const char* kind, const std::vector<eng::TraceField>& fields) {
            onEvent(kind, fields);
        };
        game_.emplace(config);
        // The first launch has written the defaults: they are the starting bests.
        checkStore();
    }

    void run(unsigned long long targetFrames) {
        while (frames_ < targetFrames && !failed()) {
            const int pick = uniform(0, 99);
            if (pick < 72) {
                gesture();
            } else if (pick < 77) {
                if (goodTaps_ == 0) backKey();  // a good game is played to its end
            } else if (pick < 79) {
                backgroundTrip();
            }
            runFrames(uniform(1, 4) == 1 ? uniform(10, 90) : uniform(0, 6));
        }
    }

    /// The monkey stops at the first fault, so one fault gives one message.
    bool failed() const {
        return ::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure();
    }

    void report(uint64_t seed) const {
        std::printf(
            "soak: seed %llu, window %gx%g %s, %llu frames, %llu touches, %llu back keys, "
            "%llu background trips, %llu scene changes, %llu store flushes, %llu screens "
            "drawn\n",
            static_cast<unsigned long long>(seed), window_.width, window_.height,
            eng::Device::currentLanguageCode().c_str(), frames_, touches_, keys_, trips_,
            sceneChanges_, flushes_, looks_);
        std::printf("soak: screens reached:");
        for (const auto& [name, count] : reached_) std::printf(" %s=%llu", name.c_str(), count);
        std::printf("\nsoak: bests at the end:");
        for (const auto& [key, value] : bests_) std::printf(" %s=%g", key.c_str(), value);
        std::printf("\n");
    }

    const std::map<std::string, unsigned long long>& reached() const { return reached_; }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float uniformF(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }

    void onEvent(const char* kind, const std::vector<eng::TraceField>& fields) {
        const std::string k = kind;
        if (k == "scene") {
            ++sceneEventsNow_;
            ++sceneChanges_;
        } else if (k == "store") {
            for (const auto& f : fields)
                if (std::string(f.key) == "op" && std::get<std::string>(f.value) == "flush")
                    flushPending_ = true;
        }
    }

    // Every visible node a finger could be aimed at, and the tappable black tiles.
    void collectTargets(const eng::Node& node, std::vector<eng::Rect>& all,
                        std::vector<eng::Rect>& black) {
        if (!node.isVisible()) return;
        const std::string type = node.typeName();
        if (type == "Sprite" || type == "Label" || type == "MenuItem") {
            const eng::Rect b = Game::box(node);
            if (b.size.width > 0 && b.size.height > 0) {
                all.push_back(b);
                if (node.getOpacity() == 254) black.push_back(b);
            }
        }
        for (const char* overlay : kOverlays)
            if (node.getName() == overlay) overlaysNow_.insert(overlay);
        for (const eng::Node* child : node.getChildren()) collectTargets(*child, all, black);
    }

    eng::Vec2 aim() {
        std::vector<eng::Rect> all, black;
        overlaysNow_.clear();
        if (const eng::Scene* scene = eng::Director::instance().getRunningScene())
            collectTargets(*scene, all, black);
        // Count each opening of an overlay once, not every look at it.
        for (const std::string& name : overlaysNow_)
            if (!overlaysBefore_.count(name)) ++reached_[name];
        overlaysBefore_ = overlaysNow_;
        const int how = uniform(0, 99);
        // Now and then a whole game played well, so that games end by their goal and best
        // results move; otherwise a black tile about a third of the time.
        if (!black.empty() && (goodTaps_ > 0 || how < 35)) {
            if (goodTaps_ > 0) --goodTaps_;
            return centreOf(black[uniform(0, static_cast<int>(black.size()) - 1)]);
        }
        if (!all.empty() && how < 75) {
            const eng::Rect& b = all[uniform(0, static_cast<int>(all.size()) - 1)];
            if (how < 60) return centreOf(b);
            // Just beside, or on, one of its edges.
            const float dx = uniformF(-6, 6), dy = uniformF(-6, 6);
            switch (uniform(0, 3)) {
                case 0:
                    return {b.origin.x + dx, uniformF(b.origin.y, b.origin.y + b.size.height)};
                case 1:
                    return {b.origin.x + b.size.width + dx,
                            uniformF(b.origin.y, b.origin.y + b.size.height)};
                case 2:
                    return {uniformF(b.origin.x, b.origin.x + b.size.width), b.origin.y + dy};
                default:
                    return {uniformF(b.origin.x, b.origin.x + b.size.width),
                            b.origin.y + b.size.height + dy};
            }
        }
        // Anywhere, a little past the window's edges too.
        return {uniformF(-20, window_.width + 20), uniformF(-20, window_.height + 20)};
    }

    // The last few things the monkey did, for a failure's message.
    void note(const std::string& what) {
        recent_.push_back("frame " + std::to_string(eng::Director::instance().frameCount()) + " " +
                          game_->screen() + ": " + what);
        if (recent_.size() > 16) recent_.pop_front();
    }
    std::string history() const {
        std::string out = "\nlast steps:";
        for (const std::string& line : recent_) out += "\n  " + line;
        return out;
    }

    static eng::Vec2 centreOf(const eng::Rect& b) {
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }

    void gesture() {
        eng::Vec2 at = aim();
        note("down " + std::to_string(at.x) + "," + std::to_string(at.y));
        betweenFrames([&] { game_->touch(eng::TouchPhase::Down, at); });
        ++touches_;
        const int moves = uniform(0, 4) == 0 ? uniform(1, 3) : 0;
        for (int m = 0; m < moves && !failed(); ++m) {
            if (uniform(0, 1)) runFrames(uniform(0, 3));
            at = {at.x + uniformF(-40, 40), at.y + uniformF(-40, 40)};
            note("move");
            betweenFrames([&] { game_->touch(eng::TouchPhase::Move, at); });
        }
        if (uniform(0, 2) == 0) runFrames(uniform(0, 8));
        const eng::TouchPhase end =
            uniform(0, 30) == 0 ? eng::TouchPhase::Cancel : eng::TouchPhase::Up;
        note(end == eng::TouchPhase::Up ? "up" : "cancel");
        betweenFrames([&] { game_->touch(end, at); });
    }

    void backKey() {
        note("back key");
        betweenFrames([&] { game_->key(eng::KeyCode::Back); });
        ++keys_;
    }

    void backgroundTrip() {
        ++trips_;
        note("background and foreground");
        betweenFrames([&] { game_->background(); });
        const unsigned long long before = eng::Director::instance().frameCount();
        EXPECT_EQ(game_->frames(uniform(1, 30)), 0) << "a frame ran in the background";
        EXPECT_EQ(eng::Director::instance().frameCount(), before);
        betweenFrames([&] { game_->foreground(); });
    }

    template <class F>
    void betweenFrames(F&& act) {
        sceneEventsNow_ = 0;
        act();
        EXPECT_EQ(sceneEventsNow_, 0)
            << "a scene changed outside a frame, on " << game_->screen() << history();
        afterEachStep();
    }

    void runFrames(int n) {
        for (int i = 0; i < n && !failed(); ++i) {
            sceneEventsNow_ = 0;
            if (!eng::Director::instance().stepFrame()) {
                ADD_FAILURE() << "the frame loop stopped outside the background";
                return;
            }
            ++frames_;
            EXPECT_LE(sceneEventsNow_, 1)
                << "several scene changes in frame " << frames_ << history();
            const std::string screen = game_->screen();
            if (screen != lastScreen_) {
                ++reached_[screen];
                lastScreen_ = screen;
                goodTaps_ = uniform(0, 2) == 0 ? uniform(20, 160) : 0;
            }
            afterEachStep();
            if (--framesToLook_ <= 0) look();
        }
    }

    // What a screenshot and a driver's tree command do, on whatever screen is up.
    void look() {
        framesToLook_ = uniform(1000, 4000);
        ++looks_;
        const eng::Scene* scene = eng::Director::instance().getRunningScene();
        if (!renderer_)
            renderer_ = eng::Renderer::createSoftware(int(window_.width), int(window_.height));
        renderer_->draw(scene);
        rapidjson::StringBuffer buf;
        automation::JsonWriter w(buf);
        automation::writeTree(w, *scene, eng::Director::instance().getView());
        rapidjson::Document doc;
        doc.Parse(buf.GetString(), buf.GetSize());
        EXPECT_FALSE(doc.HasParseError())
            << "the node tree of " << game_->screen() << " is not JSON";
    }

    void afterEachStep() {
        if (flushPending_) checkStore();
        checkInputComesBack();
    }

    void checkInputComesBack() {
        eng::Director& d = eng::Director::instance();
        if (eng::isInputEnabled()) {
            offSince_.reset();
            return;
        }
        if (!offSince_) {
            offSince_ = d.frameCount();
            changesAtOff_ = sceneChanges_;
            return;
        }
        // A screen that is being replaced may leave input off; its successor turns it on.
        if (d.hasPendingScene() || sceneChanges_ != changesAtOff_) {
            offSince_ = d.frameCount();
            changesAtOff_ = sceneChanges_;
            return;
        }
        if (d.frameCount() - *offSince_ > 60) {
            ADD_FAILURE() << "input switched off at frame " << *offSince_ << " on "
                          << game_->screen() << " is still off at frame " << d.frameCount()
                          << history();
            offSince_.reset();
        }
    }

    void checkStore() {
        flushPending_ = false;
        ++flushes_;
        const auto values = eng::SettingsStore::readFile(storePath_);
        if (!values) {
            ADD_FAILURE() << "the settings file does not parse after a flush on "
                          << game_->screen();
            return;
        }
        for (const StoredKey& k : kFirstLaunchKeys) {
            auto it = values->find(k.key);
            if (it == values->end()) {
                ADD_FAILURE() << "the settings file lost " << k.key;
                continue;
            }
            EXPECT_EQ(it->second.type, k.type) << k.key << " changed its type";
            const float now = asNumber(it->second);
            auto prev = bests_.find(k.key);
            if (prev != bests_.end()) {
                if (k.direction == 0) {
                    EXPECT_EQ(now, prev->second) << k.key << " changed";
                } else if (k.direction < 0) {
                    EXPECT_LE(now, prev->second) << "best time " << k.key << " went up";
                } else {
                    EXPECT_GE(now, prev->second) << "best score " << k.key << " went down";
                }
            }
            bests_[k.key] = now;
        }
    }

    std::mt19937_64 rng_;
    std::string storePath_;
    eng::Size window_;
    std::optional<Game> game_;
    unsigned long long frames_ = 0, touches_ = 0, keys_ = 0, trips_ = 0, sceneChanges_ = 0,
                       flushes_ = 0, looks_ = 0;
    int sceneEventsNow_ = 0;
    int goodTaps_ = 0;
    int framesToLook_ = 1;
    std::unique_ptr<eng::Renderer> renderer_;
    bool flushPending_ = false;
    std::optional<unsigned long long> offSince_;
    unsigned long long changesAtOff_ = 0;
    std::string lastScreen_;
    std::deque<std::string> recent_;
    std::map<std::string, unsigned long long> reached_;
    std::set<std::string> overlaysNow_, overlaysBefore_;
    std::map<std::string, float> bests_;
};

TEST(Soak, SeededMonkeyOverEveryScreen) {
    const unsigned long long frames = envNumber("QUAVERLY_SOAK_FRAMES", 200000);
    const uint64_t seed = envNumber("QUAVERLY_SOAK_SEED", 1);
    // The design window in English; a tall phone's, whose two axes stretch by different
    // factors, in Arabic (right-to-left captions); a small one in Japanese (the CJK font).
    // The shorter runs repeat the same screens with other conversions and texts.
    struct Run {
        eng::Size window;
        const char* language;
        unsigned long long frames;
        bool mustReachAll;  // the shorter runs are too short to promise every screen
    };
    const Run runs[] = {{{768, 1024}, "en", frames, true},
                        {{1080, 2340}, "ar", frames / 4, false},
                        {{480, 800}, "ja", frames / 8, false}};
    for (const Run& r : runs) {
        SCOPED_TRACE(std::to_string(int(r.window.width)) + "x" +
                     std::to_string(int(r.window.height)) + " " + r.language);
        ScratchDir dir("soak");
        Monkey monkey(seed, dir.file("settings.json"), r.window, r.language);
        monkey.run(r.frames);
        monkey.report(seed);
        if (r.mustReachAll) {
            for (const char* screen : kScreens)
                EXPECT_TRUE(monkey.reached().count(screen)) << "never reached " << screen;
            for (const char* overlay : kOverlays)
                EXPECT_TRUE(monkey.reached().count(overlay)) << "never opened " << overlay;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
