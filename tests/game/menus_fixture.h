// A fresh game world for driving the menu screens as a player: director, audio, store (a
// temporary file), language and the built-in host reset, with every trace event recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "host/builtin_host.h"
#include "i18n/language_manager.h"
#include "tests/game/screen_fixture.h"

using MenusEvent = RecordedEvent;

class MenusTest : public ScreenTest {
protected:
    MenusTest() : ScreenTest(7) {}

    // --- screens ------------------------------------------------------------------------
    /// Runs T as the first screen and steps one frame so that it is the running scene.
    template <class T>
    T* start() {
        eng::Director::instance().runWithScene(T::createScene());
        frames(1);
        return screen<T>();
    }
    /// The running screen's layer as T (nullptr when another screen runs).
    template <class T>
    T* screen() const {
        eng::Scene* scene = eng::Director::instance().getRunningScene();
        if (!scene || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front());
    }
    std::string screenName() const {
        eng::Scene* scene = eng::Director::instance().getRunningScene();
        return scene ? scene->screenName() : "";
    }
    /// Depth-first search of the running scene for a node of that name.
    static eng::Node* findNode(eng::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (eng::Node* child : root->getChildren())
            if (eng::Node* hit = findNode(child, name)) return hit;
        return nullptr;
    }
    eng::Node* findNode(const std::string& name) const {
        return findNode(eng::Director::instance().getRunningScene(), name);
    }

    // --- time ---------------------------------------------------------------------------
    /// As the automation's advance: round(seconds x 60) frames.
    static void advance(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }

    // --- input --------------------------------------------------------------------------
    /// The view point (pixels, y down) of a design point.
    static eng::Vec2 viewOf(eng::Vec2 design) {
        return eng::Director::instance().convertToUI(design);
    }
    /// The design-space box of a node as drawn now, through all its ancestors.
    static eng::Rect worldBox(const eng::Node* node) {
        const eng::Size s = node->getContentSize();
        return node->nodeToWorldTransform().applyToRect(eng::Rect(0, 0, s.width, s.height));
    }
    static eng::Vec2 centre(const eng::Rect& r) {
        return {r.minX() + r.size.width / 2, r.minY() + r.size.height / 2};
    }
    /// Touch down and up at a design point, at once. Returns whether the down was delivered.
    static bool tapAt(eng::Vec2 design) { return tapView(viewOf(design)); }
    static bool tap(const eng::Node* node) { return tapAt(centre(worldBox(node))); }

    // --- what the platform was asked ----------------------------------------------------
    std::vector<MenusEvent> eventsOf(const std::string& kind) const {
        std::vector<MenusEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    /// The input switch settings recorded, in order.
    std::vector<bool> inputSwitches() const {
        std::vector<bool> out;
        for (const auto& e : eventsOf("input")) out.push_back(e.text("enabled") == "true");
        return out;
    }
    /// What the game asked of the platform, in order, one short line each ("input off",
    /// "music pause", "music_volume 0.5", "effect Tap sound.mp3", "host rateUs",
    /// "store flush"); log lines and scene swaps are left out.
    std::vector<std::string> platformCalls() const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.kind == "input") {
                out.push_back(e.text("enabled") == "true" ? "input on" : "input off");
            } else if (e.kind == "music") {
                out.push_back("music " + e.text("op"));
            } else if (e.kind == "music_volume" || e.kind == "effects_volume") {
                auto it = e.fields.find("value");
                const double* v = it == e.fields.end() ? nullptr : std::get_if<double>(&it->second);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", v ? *v : -1.0);
                out.push_back(e.kind + " " + buf);
            } else if (e.kind == "host") {
                out.push_back("host " + e.text("method"));
            } else if (e.kind == "effect") {
                out.push_back("effect " + e.text("file"));
            } else if (e.kind == "store") {
                const std::string key = e.text("key");
                out.push_back("store " + e.text("op") + (key.empty() ? "" : " " + key));
            }
        }
        return out;
    }
    static std::vector<std::string> hostMethods() {
        std::vector<std::string> out;
        for (const auto& c : builtinHostCalls()) out.push_back(c.method);
        return out;
    }
    /// Forgets what was recorded so far (events and host calls).
    void clearRecord() {
        events.clear();
        clearBuiltinHostCalls();
    }
};
