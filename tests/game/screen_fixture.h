// The world every screen test starts from: a fresh director with the design view, audio,
// asset folder, a temporary store, the English table, the built-in host and a seeded random
// source; every trace event and log line recorded; and the player's hands (touches at view
// points, keys, frames).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/app_delegate.h"
#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "host/builtin_host.h"
#include "i18n/language_manager.h"
#include "runner/hands.h"

struct RecordedEvent {
    std::string kind;
    std::map<std::string, eng::TraceValue> fields;

    /// A field as text ("" when absent); booleans read "true"/"false".
    std::string text(const char* key) const {
        auto it = fields.find(key);
        if (it == fields.end()) return "";
        if (auto s = std::get_if<std::string>(&it->second)) return *s;
        if (auto b = std::get_if<bool>(&it->second)) return *b ? "true" : "false";
        if (auto i = std::get_if<long long>(&it->second)) return std::to_string(*i);
        if (auto d = std::get_if<double>(&it->second)) return std::to_string(*d);
        return "";
    }
};

class ScreenTest : public ::testing::Test {
protected:
    /// seed fixes every deal, note and decoy of the test.
    explicit ScreenTest(uint64_t seed) : seed_(seed) {}

    /// Safe to call again inside a test that loops over cases: each case starts afresh.
    void SetUp() override {
        eng::setTraceSink(nullptr);
        events.clear();
        logs.clear();
        eng::Director::instance().reset();
        auto view = eng::View::create("Quaverly");
        setUpDesignView(*view);
        eng::Director::instance().setView(std::move(view));
        eng::AudioEngine::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        storePath_ = (std::filesystem::temp_directory_path() /
                      ("quaverly_" + std::to_string(::getpid()) + "_" + name + ".json"))
                         .string();
        std::filesystem::remove(storePath_);
        eng::SettingsStore::instance().open(storePath_);
        LanguageManager::resetForTests();
        eng::Device::setLanguageOverride("en");
        eng::seedRandom(seed_);
        installBuiltinHost({});
        resetSharedState();
        eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
            RecordedEvent e{kind, {}};
            for (const auto& f : fields) e.fields[f.key] = f.value;
            events.push_back(std::move(e));
        });
        eng::setLogSink([this](const std::string& line) { logs.push_back(line); });
    }

    void TearDown() override {
        eng::setTraceSink(nullptr);
        eng::Director::instance().reset();
        eng::setLogSink(nullptr);
        eng::unseedRandom();
        eng::Device::setLanguageOverride("");
        std::filesystem::remove(storePath_);
    }

    // --- hands --------------------------------------------------------------------------
    static void frames(int n) { hands::frames(n); }
    /// Touch down and up at a view point (pixels, origin top-left). Returns whether the down
    /// was delivered.
    static bool tapView(eng::Vec2 view) { return hands::tapView(view); }
    static bool pressKey(eng::KeyCode code) { return hands::key(code); }

    // --- what the platform was asked ----------------------------------------------------
    static int hostCount(const std::string& method) {
        int n = 0;
        for (const HostCall& c : builtinHostCalls()) n += c.method == method;
        return n;
    }
    int effectCount(const std::string& file) const {
        int n = 0;
        for (const RecordedEvent& e : events) n += e.kind == "effect" && e.text("file") == file;
        return n;
    }

    std::vector<RecordedEvent> events;
    std::vector<std::string> logs;
    std::string storePath_;

private:
    uint64_t seed_;
};
