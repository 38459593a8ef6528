// A fresh engine, store, language table and host for each test of the mode screens, and
// the player's hands: touches at a node's centre, frames, and the record of what the game
// asked of the platform.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/trace.h"
#include "game/board.h"
#include "host/builtin_host.h"
#include "i18n/language_manager.h"

struct GameEvent {
    std::string kind;
    std::vector<std::pair<std::string, eng::TraceValue>> fields;

    std::string text(const char* key) const {
        for (const auto& [k, v] : fields)
            if (k == key && std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
        return "";
    }
};

class GameTest : public ::testing::Test {
protected:
    /// Also called again inside a test that loops over cases: each case starts afresh.
    void SetUp() override {
        events.clear();
        logs.clear();
        eng::Director::instance().reset();
        eng::AudioEngine::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        storePath_ = (std::filesystem::temp_directory_path() /
                      ("quaverly_game_" + std::to_string(::getpid()) + "_" + name + ".json"))
                         .string();
        std::filesystem::remove(storePath_);
        eng::SettingsStore::instance().open(storePath_);
        LanguageManager::resetForTests();
        eng::Device::setLanguageOverride("en");
        eng::seedRandom(11);
        installBuiltinHost({});
        resetSharedState();
        eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
            GameEvent e{kind, {}};
            for (const auto& f : fields) e.fields.emplace_back(f.key, f.value);
            events.push_back(std::move(e));
        });
        eng::setLogSink([this](const std::string& line) { logs.push_back(line); });
    }

    void TearDown() override {
        eng::Director::instance().reset();
        eng::setTraceSink(nullptr);
        eng::setLogSink(nullptr);
        eng::unseedRandom();
        eng::Device::setLanguageOverride("");
        std::filesystem::remove(storePath_);
    }

    // --- screens ------------------------------------------------------------------------
    /// Runs a new scene from factory and the frame that makes it the running scene.
    PianoBoard* start(std::unique_ptr<eng::Scene> (*factory)()) {
        eng::Director::instance().runWithScene(factory());
        eng::Director::instance().stepFrame();
        return runningBoard();
    }
    static eng::Node* runningLayer() {
        eng::Scene* scene = eng::Director::instance().getRunningScene();
        if (!scene || scene->childCount() == 0) return nullptr;
        return scene->getChildren().front();
    }
    static PianoBoard* runningBoard() { return dynamic_cast<PianoBoard*>(runningLayer()); }
    static std::string runningScreen() {
        eng::Node* layer = runningLayer();
        return layer ? layer->getName() : "";
    }

    // --- hands --------------------------------------------------------------------------
    static void frames(int n) {
        for (int i = 0; i < n; ++i) eng::Director::instance().stepFrame();
    }
    /// Frames stepped until done() holds (at most limit; limit + 1 when it never did).
    static int framesUntil(const std::function<bool()>& done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            eng::Director::instance().stepFrame();
            if (done()) return i;
        }
        return limit + 1;
    }
    /// The view point (pixels, origin top-left) of the centre of node's content box.
    static eng::Vec2 viewCentre(const eng::Node* node) {
        eng::Size s = node->getContentSize();
        eng::Vec2 world = node->convertToWorldSpace({s.width / 2, s.height / 2});
        return eng::Director::instance().convertToUI(world);
    }
    static bool tapAt(eng::Vec2 view) {
        auto& d = eng::Director::instance().dispatcher();
        bool delivered = d.dispatchTouch(eng::TouchPhase::Down, view);
        d.dispatchTouch(eng::TouchPhase::Up, view);
        return delivered;
    }
    static bool tap(const eng::Node* node) { return tapAt(viewCentre(node)); }
    static void pressBack() {
        auto& d = eng::Director::instance().dispatcher();
        d.dispatchKey(eng::KeyCode::Back, true);
        d.dispatchKey(eng::KeyCode::Back, false);
    }

    // --- the board, as the player reads it ----------------------------------------------
    static bool isBlack(const eng::Sprite* t) { return t && t->getOpacity() == 254; }
    /// The black tile nearest the bottom of the board (ties: the lower index).
    static eng::Sprite* lowestBlack(PianoBoard* b) {
        eng::Sprite* best = nullptr;
        for (eng::Sprite* t : b->tile)
            if (isBlack(t) && (!best || t->getPositionY() < best->getPositionY())) best = t;
        return best;
    }
    /// A tile of the row at y that is neither black nor a finish tile.
    static eng::Sprite* plainTileAt(PianoBoard* b, float y) {
        for (eng::Sprite* t : b->tile)
            if (t && t->getPositionY() == y && !isBlack(t) && t->getTag() != 1000) return t;
        return nullptr;
    }
    static std::vector<eng::Sprite*> rowAt(PianoBoard* b, float y) {
        std::vector<eng::Sprite*> row;
        for (eng::Sprite* t : b->tile)
            if (t && t->getPositionY() == y) row.push_back(t);
        return row;
    }
    static std::vector<eng::Vec2> positions(PianoBoard* b) {
        std::vector<eng::Vec2> out;
        for (eng::Sprite* t : b->tile)
            if (t) out.push_back(t->getPosition());
        return out;
    }
    static std::string text(const eng::Label* label) {
        return label ? label->getString() : "<none>";
    }

    // --- what the game asked for --------------------------------------------------------
    static int hostCalls(const std::string& method) {
        int n = 0;
        for (const HostCall& c : builtinHostCalls()) n += c.method == method;
        return n;
    }
    static std::vector<double> lastHostArgs(const std::string& method) {
        std::vector<double> args;
        for (const HostCall& c : builtinHostCalls())
            if (c.method == method) args = c.args;
        return args;
    }
    int effects(const std::string& file) const {
        int n = 0;
        for (const GameEvent& e : events) n += e.kind == "effect" && e.text("file") == file;
        return n;
    }
    int effectCount() const {
        int n = 0;
        for (const GameEvent& e : events) n += e.kind == "effect";
        return n;
    }
    /// Index in events of the first event of kind whose field names value; -1 if none.
    int firstEvent(const std::string& kind, const char* field, const std::string& value) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == kind && events[i].text(field) == value)
                return static_cast<int>(i);
        return -1;
    }
    int storeWrites(const std::string& key) const {
        int n = 0;
        for (const GameEvent& e : events)
            n += e.kind == "store" && e.text("op") != "flush" && e.text("key") == key;
        return n;
    }
    /// A text as the player sees it, through the same language table as the game.
    static std::string tr(const char* key) { return LanguageManager::getString(key); }
    /// Puts a value in the store the way a settings editor would: not recorded as a write.
    static void presetInt(const std::string& key, int v) {
        eng::StoredValue value;
        value.type = eng::StoredValue::Type::Int;
        value.i = v;
        store().setValue(key, value);
    }
    static void presetFloat(const std::string& key, float v) {
        eng::StoredValue value;
        value.type = eng::StoredValue::Type::Float;
        value.f = v;
        store().setValue(key, value);
    }
    static eng::SettingsStore& store() { return eng::SettingsStore::instance(); }

    std::vector<GameEvent> events;
    std::vector<std::string> logs;

private:
    std::string storePath_;
};
