// The launch sequence and the lifecycle: window, geometry, music, first-launch defaults and
// the first screen; background and foreground.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_delegate.h"
#include "app/app_entry.h"
#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "game/mode_rules.h"
#include "host/builtin_host.h"
#include "i18n/language_manager.h"

namespace {

// A store event as text: "set_int temp 1", "set_float best_score 100", "flush".
std::string storeText(const std::vector<eng::TraceField>& fields) {
    // The fields may arrive in any order: each is picked out by name and joined as op, key, value
    // only at the end. A field that is absent leaves its part empty, so an event with only an op
    // prints as "flush" with no trailing space.
    std::string op, key, value;
    for (const eng::TraceField& f : fields) {
        const std::string name = f.key;
        if (name == "op") op = std::get<std::string>(f.value);
        if (name == "key") key = " " + std::get<std::string>(f.value);
        if (name == "value") {
            // Integers and floats arrive as different variant types, so the kind that was written
            // decides the text. A double is narrowed to float and printed by the store's own
            // formatter, which gives "100" where std::to_string would give "100.000000".
            if (auto i = std::get_if<long long>(&f.value)) value = " " + std::to_string(*i);
            if (auto d = std::get_if<double>(&f.value))
                value = " " + eng::SettingsStore::formatFloat(static_cast<float>(*d));
        }
    }
    return op + key + value;
}

// A music event as text: "play Valentine.mp3 loop", "0.5".
std::string musicText(const std::vector<eng::TraceField>& fields) {
    // Unlike storeText, this goes by each value's type and keeps the fields in the order they were
    // sent, so the expected strings depend on that order.
    std::string out;
    for (const eng::TraceField& f : fields) {
        std::string part;
        if (auto str = std::get_if<std::string>(&f.value)) part = *str;
        // A true flag prints its field name and a false one prints nothing, which is how a looping
        // request ends in "loop".
        if (auto b = std::get_if<bool>(&f.value)) part = *b ? std::string(f.key) : "";
        if (auto d = std::get_if<double>(&f.value))
            part = eng::SettingsStore::formatFloat(static_cast<float>(*d));
        // Empty parts are skipped, so a false flag leaves no stray space between the words.
        if (!part.empty()) out += (out.empty() ? "" : " ") + part;
    }
    return out;
}

// Gives each test reset engine singletons and an empty store in a file of its own. Tests call
// launch() and then compare the recorded events with the state left in the singletons.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old recorder goes first, so the resets below cannot report into it.
        eng::setTraceSink(nullptr);
        eng::Director::instance().reset();
        eng::AudioEngine::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        eng::Device::setLanguageOverride("en");
        LanguageManager::resetForTests();
        installBuiltinHost();
        resetSharedState();
        // The process id and the test name keep test processes running side by side, and tests
        // within one process, off each other's file.
        storePath = (std::filesystem::temp_directory_path() /
                     ("quaverly_launch_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                        .string();
        // Any leftover file must go before open(), or its values would count as those of an
        // earlier launch.
        std::remove(storePath.c_str());
        eng::SettingsStore::instance().open(storePath);
    }
    void TearDown() override {
        eng::setTraceSink(nullptr);
        eng::Director::instance().reset();
        eng::Device::setLanguageOverride("");
        std::remove(storePath.c_str());
    }

    // Launches with the store as the previous run left it, recording the music requests
    // and the store writes in the order they happen.
    bool launch() {
        // Cleared on each call, so a test that launches twice sees only the second launch's events
        // after the second call.
        storeOps.clear();
        audioAndStore.clear();
        // The recorder captures this fixture and is taken off again before launch() returns.
        // Values a test seeds beforehand and frames it steps afterwards are therefore not
        // recorded.
        eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
            const std::string k = kind;
            if (k == "store") {
                storeOps.push_back(storeText(fields));
                audioAndStore.push_back(storeOps.back());
            }
            // Music events carry their kind as a prefix while store events go in bare, so one list
            // shows how the two interleave: "music_volume 0.5", then "set_int temp 1".
            if (k == "music" || k == "music_volume")
                audioAndStore.push_back(k + " " + musicText(fields));
        });
        // The result is held rather than returned at once, so the recorder is removed after a
        // failed launch too.
        const bool ok = app.onLaunch();
        eng::setTraceSink(nullptr);
        return ok;
    }

    AppDelegate app;
    std::string storePath;
    // Store events alone, for tests that compare the writes exactly.
    std::vector<std::string> storeOps;
    std::vector<std::string> audioAndStore;
};

// The writes of a launch on an empty store, in order, each followed by its own flush. The first
// two entries are the marker and its flush, and the bests start at index 2; the case table below
// slices the list there.
const std::vector<std::string> kDefaults = {
    "set_int temp 1",
    "flush",
    "set_float best_score 100",
    "flush",
    "set_int Arcade_best_score 0",
    "flush",
    "set_int Time_best_score 0",
    "flush",
    "set_int Alert_best_score 0",
    "flush",
    "set_float Classic_BG_best_score 100",
    "flush",
};

TEST_F(LaunchTest, PreparesWindowGeometryMusicAndFirstScreen) {
    eng::Director& director = eng::Director::instance();
    // The interval and the volume start at values the launch must change. If it left them alone,
    // the checks for 1/60 and 0.5 would fail instead of passing by accident.
    director.setFrameInterval(0.5f);
    eng::AudioEngine::instance().setBackgroundMusicVolume(0.0f);  // last run ended with sound off

    ASSERT_TRUE(launch());

    ASSERT_NE(director.getView(), nullptr);
    EXPECT_EQ(director.getView()->getName(), "Quaverly");
    EXPECT_EQ(director.getFrameInterval(), 1.0f / 60);
    EXPECT_EQ(director.getView()->getDesignSize(), eng::Size(768, 1024));
    EXPECT_EQ(director.getWinSize(), eng::Size(768, 1024));
    EXPECT_EQ(eng::AudioEngine::instance().currentMusic(), "Valentine.mp3");

    // The launch's own steps come first, in order; what follows is the main screen's build.
    std::vector<std::string> expected = {"music play Valentine.mp3 loop", "music_volume 0.5"};
    expected.insert(expected.end(), kDefaults.begin(), kDefaults.end());
    // This has to be fatal: the range below reaches 14 entries in (2 for audio, 12 for the
    // defaults), and with a shorter list the iterator would run past the end.
    ASSERT_GE(audioAndStore.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(audioAndStore.begin(),
                                       audioAndStore.begin() + static_cast<long>(expected.size())),
              expected);

    // The launch only queues the first scene; it becomes the running one during the next
    // stepFrame().
    EXPECT_TRUE(director.hasPendingScene());
    director.stepFrame();
    ASSERT_NE(director.getRunningScene(), nullptr);
    EXPECT_EQ(director.getRunningScene()->screenName(), "MainScreen");
}

TEST_F(LaunchTest, ExistingViewIsKept) {
    auto view = eng::View::create("Host view");
    view->setFrameSize(eng::Size(1080, 1920));
    // The raw pointer is taken before the move empties the unique_ptr, so it can later be compared
    // with the view the director holds.
    eng::View* existing = view.get();
    eng::Director::instance().setView(std::move(view));

    ASSERT_TRUE(launch());

    EXPECT_EQ(eng::Director::instance().getView(), existing);
    EXPECT_EQ(existing->getName(), "Host view");
    // The launch sets the design size on a view it did not create, but leaves that view's name and
    // frame size alone.
    EXPECT_EQ(existing->getDesignSize(), eng::Size(768, 1024));
    EXPECT_EQ(existing->getFrameSize(), eng::Size(1080, 1920));
}

// A default is written only under a key the store lacks: a marker of any other value or
// shape beside the bests leaves every best as it was.
TEST_F(LaunchTest, FirstLaunchDefaultsGoOnlyWhereAKeyIsAbsent) {
    using T = eng::StoredValue::Type;
    struct Case {
        const char* what;
        std::optional<eng::StoredValue> temp;  // nullopt: never written
        bool withBests;
        std::vector<std::string> writes;
    };
    const std::vector<std::string> markerOnly = {"set_int temp 1", "flush"};
    // Each row gives the store's content before the launch and the exact writes expected from it.
    // In the last row only the marker exists, so the expected list is kDefaults without its first
    // two entries.
    const Case cases[] = {
        {"clean store", std::nullopt, false, kDefaults},
        {"marker 1", eng::StoredValue{T::Int, 1, 0}, true, {}},
        {"marker missing beside the bests", std::nullopt, true, markerOnly},
        {"marker 2", eng::StoredValue{T::Int, 2, 0}, true, {}},
        {"marker 0", eng::StoredValue{T::Int, 0, 0}, true, {}},
        {"marker -1", eng::StoredValue{T::Int, -1, 0}, true, {}},
        {"float marker 1.9", eng::StoredValue{T::Float, 0, 1.9f}, true, {}},
        {"a marker and no bests", eng::StoredValue{T::Int, 1, 0}, false,
         std::vector<std::string>(kDefaults.begin() + 2, kDefaults.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the director, the file and the open store are renewed
        // here; otherwise the keys of one case would still be present in the next.
        eng::Director::instance().reset();
        eng::SettingsStore& store = eng::SettingsStore::instance();
        std::remove(storePath.c_str());
        store.open(storePath);
        if (c.temp) store.setValue("temp", *c.temp);
        if (c.withBests) {
            store.setValue("best_score", {T::Float, 0, 23.7f});
            store.setValue("Arcade_best_score", {T::Int, 41, 0});
            store.setValue("Time_best_score", {T::Int, 12, 0});
            store.setValue("Alert_best_score", {T::Int, 9, 0});
            store.setValue("Classic_BG_best_score", {T::Float, 0, 31.5f});
        }
        store.setValue("chack_lock_level", {T::Int, 2, 0});

        ASSERT_TRUE(launch());

        EXPECT_EQ(storeOps, c.writes);
        // getInteger() drops the fraction of a stored float, so the seeded 23.7 reads as 23.
        EXPECT_EQ(store.getInteger("best_score"), c.withBests ? 23 : 100);
        EXPECT_EQ(store.getInteger("Arcade_best_score"), c.withBests ? 41 : 0);
        const eng::StoredValue temp = store.values().at("temp");
        // The raw type and both number fields are compared because an integer read would hide a
        // rewrite: a float marker of 1.9 and an integer 1 would both read as 1.
        const eng::StoredValue expected = c.temp ? *c.temp : eng::StoredValue{T::Int, 1, 0};
        EXPECT_EQ(temp.type, expected.type);
        EXPECT_EQ(temp.i, expected.i);
        EXPECT_EQ(temp.f, expected.f);
        EXPECT_EQ(store.getInteger("chack_lock_level"), 2);  // never reset
    }
}

TEST_F(LaunchTest, FirstLaunchValuesSurviveARestart) {
    ASSERT_TRUE(launch());
    // The second half means something only if this launch really wrote the full set, so a mismatch
    // ends the test here.
    ASSERT_EQ(storeOps, kDefaults);

    // A new process reads the same file.
    eng::SettingsStore::instance().open(storePath);
    eng::SettingsStore& store = eng::SettingsStore::instance();
    EXPECT_EQ(store.getInteger("temp"), 1);
    EXPECT_EQ(store.getInteger("best_score"), 100);
    EXPECT_EQ(store.getInteger("Classic_BG_best_score"), 100);
    EXPECT_EQ(store.getInteger("Arcade_best_score"), 0);
    EXPECT_EQ(store.getInteger("Time_best_score"), 0);
    EXPECT_EQ(store.getInteger("Alert_best_score"), 0);
    // The launch does not write this key, as the exact list above shows; an absent key reads as 0.
    EXPECT_EQ(store.getInteger("chack_lock_level"), 0);

    // The second launch starts with a reset director but keeps the store, so an empty write list
    // shows that the stored values alone held the defaults back.
    eng::Director::instance().reset();
    ASSERT_TRUE(launch());
    EXPECT_TRUE(storeOps.empty());
}

// The modes compare against what the first launch wrote: a row whose key the launch never
// writes, or writes as the other kind, would start that mode from a best of nothing.
TEST_F(LaunchTest, EveryModesBestStartsFromAFirstLaunchDefaultOfItsKind) {
    ASSERT_TRUE(launch());
    const auto& values = eng::SettingsStore::instance().values();
    for (const ModeRules& r : kModeRules) {
        SCOPED_TRACE(r.storedKey);
        auto it = values.find(r.storedKey);
        ASSERT_NE(it, values.end()) << "no first-launch default";
        // The kind of best decides both the stored type and the start value: a time is a float of
        // 100 that a run must get under, a count is an integer 0 to exceed.
        const bool isTime = r.bestKind == BestKind::LowerTimeAsFloat;
        EXPECT_EQ(it->second.type,
                  isTime ? eng::StoredValue::Type::Float : eng::StoredValue::Type::Int);
        // A time to beat starts far above any game; a count to beat starts at nothing.
        EXPECT_EQ(eng::SettingsStore::instance().getInteger(r.storedKey), isTime ? 100 : 0);
    }
}

TEST_F(LaunchTest, BackgroundStopsOnlyTheFrameLoop) {
    ASSERT_TRUE(launch());
    eng::Director& director = eng::Director::instance();
    // One step first puts the queued scene on, so the counter read next is a baseline with the
    // main screen already running.
    ASSERT_TRUE(director.stepFrame());
    const auto frames = director.frameCount();

    app.onBackground();
    EXPECT_FALSE(director.isAnimating());
    // While in the background a step is refused and the counter stands still; after the return to
    // the foreground the next step adds exactly one.
    EXPECT_FALSE(director.stepFrame());
    EXPECT_EQ(director.frameCount(), frames);
    EXPECT_FALSE(eng::AudioEngine::instance().isBackgroundMusicPaused());
    EXPECT_EQ(eng::AudioEngine::instance().currentMusic(), "Valentine.mp3");

    app.onForeground();
    EXPECT_TRUE(director.isAnimating());
    EXPECT_TRUE(director.stepFrame());
    EXPECT_EQ(director.frameCount(), frames + 1);
    EXPECT_EQ(director.getRunningScene()->screenName(), "MainScreen");
}

TEST(AppEntry, CreatesOneApplicationForTheProcess) {
    AppDelegate& first = createApplication();
    // The addresses are compared, so a second call that built another delegate would fail here.
    EXPECT_EQ(&createApplication(), &first);
    EXPECT_EQ(eng::Application::instance(), &first);
}

}  // namespace
