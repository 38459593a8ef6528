// Shared set-up for the engine tests: a fresh director with a test view per test, captured log lines and
// trace events, and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace enginetest {

/// The view the engine tests draw and touch in: a portrait design area shown unscaled.
/// Returned so a test can give it a clear colour or a frame of its own.
inline eng::View* useTestView() {
    auto view = eng::View::create("test");
    view->setDesignResolutionSize(768, 1024, eng::ResolutionPolicy::ExactFit);
    eng::View* raw = view.get();
    eng::Director::instance().setView(std::move(view));
    return raw;
}

struct Event {
    std::string kind;
    std::vector<eng::TraceField> fields;
    const eng::TraceValue* field(const char* key) const {
        for (const auto& f : fields) {
            if (std::string(f.key) == key) return &f.value;
        }
        return nullptr;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::instance().reset();
        useTestView();
        eng::AudioEngine::instance().reset();
        eng::setLogSink([this](const std::string& line) { logs.push_back(line); });
        eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& f) {
            events.push_back({kind, f});
        });
    }
    void TearDown() override {
        eng::Director::instance().reset();
        eng::setTraceSink(nullptr);
        eng::setLogSink(nullptr);
    }

    static void runFrames(int n) {
        for (int i = 0; i < n; ++i) eng::Director::instance().stepFrame();
    }
    static unsigned long long frame() { return eng::Director::instance().frameCount(); }

    /// Makes s the running scene (scene changes take effect at the next frame).
    static eng::Scene* show(std::unique_ptr<eng::Scene> s) {
        eng::Scene* raw = s.get();
        eng::Director::instance().replaceScene(std::move(s));
        runFrames(1);
        return raw;
    }

    std::vector<Event> eventsOf(const std::string& kind) const {
        std::vector<Event> out;
        for (const auto& e : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }

    std::vector<std::string> logs;
    std::vector<Event> events;
};

/// A scratch folder removed with the object.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "engine_test_XXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace enginetest
