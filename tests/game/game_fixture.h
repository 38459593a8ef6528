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
#include "game/mode_rules.h"
#include "tests/game/screen_fixture.h"
#include "host/builtin_host.h"
#include "i18n/language_manager.h"

using GameEvent = RecordedEvent;

class GameTest : public ScreenTest {
protected:
    GameTest() : ScreenTest(11) {}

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
    /// Frames stepped until done() holds (at most limit; limit + 1 when it never did).
    static int framesUntil(const std::function<bool()>& done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            eng::Director::instance().stepFrame();
            if (done()) return i;
        }
        return limit + 1;
    }
    /// The view point (pixels, origin top-left) of the centre of node's content box.
    static eng::Vec2 viewCentre(const eng::Node* node) { return hands::viewCentre(*node); }
    static bool tapAt(eng::Vec2 view) { return tapView(view); }
    static bool tap(const eng::Node* node) { return tapAt(viewCentre(node)); }
    static void pressBack() { pressKey(eng::KeyCode::Back); }

    // --- the board, as the player reads it ----------------------------------------------
    static bool isBlack(const eng::Sprite* t) { return t && t->getOpacity() == board::kBlackOpacity; }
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
            if (t && t->getPositionY() == y && !isBlack(t) && t->getTag() != board::kFinishTag) return t;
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
    static int hostCalls(const std::string& method) { return hostCount(method); }
    static std::vector<double> lastHostArgs(const std::string& method) {
        std::vector<double> args;
        for (const HostCall& c : builtinHostCalls())
            if (c.method == method) args = c.args;
        return args;
    }
    int effects(const std::string& file) const { return ScreenTest::effectCount(file); }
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
};
