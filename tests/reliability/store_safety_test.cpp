// The settings store under a process that dies at any moment, and the privacy of its file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/shared_state.h"
#include "engine/file_io.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "tests/reliability/harness.h"

namespace {

using reliability::ScratchDir;
namespace fs = std::filesystem;

// Every flush of the writer holds one generation g throughout: "gen" = g and each of the
// float keys k<i> = g + i / 4, so a file mixing two flushes shows at once.
constexpr int kFloatKeys = 400;

float expectedValue(int gen, int i) { return static_cast<float>(gen % 100000) + i * 0.25f; }

// Shared with the writers: set from a flush's first write until the flush returns, so a
// kill that lands mid-flush is seen as one (the file being written has no name to see).
volatile int* gMidFlush = nullptr;

ssize_t markedWrite(int fd, const void* data, size_t size) {
    *gMidFlush = 1;
    return ::write(fd, data, size);
}

[[noreturn]] void writeGenerationsForever(const std::string& path, int readyFd) {
    eng::io::setWriteForTests(markedWrite);
    eng::setTraceSink(nullptr);
    eng::setLogSink([](const std::string&) {});
    eng::SettingsStore& store = eng::SettingsStore::instance();
    store.open(path);
    int gen = store.getInteger("gen");
    const char ready = 1;
    if (::write(readyFd, &ready, 1) != 1) ::_exit(3);
    for (;;) {
        ++gen;
        store.setInteger("gen", gen);
        for (int i = 0; i < kFloatKeys; ++i)
            store.setFloat("k" + std::to_string(i), expectedValue(gen, i));
        store.flush();
        *gMidFlush = 0;
    }
}

// What stands beside the store: temporary files of flushes, and set-aside copies.
struct Beside {
    int temporaries = 0, corrupt = 0;
};

Beside filesBeside(const std::string& path) {
    Beside b;
    const std::string base = fs::path(path).filename().string();
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(base + ".tmp", 0) == 0) ++b.temporaries;
        if (name.rfind(base + ".corrupt", 0) == 0) ++b.corrupt;
    }
    return b;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(StoreCrashSafety, KilledWhileWritingItAlwaysLoadsTheOldValuesOrTheNew) {
    ScratchDir dir("kill");
    const std::string path = dir.file("settings.json");
    {
        eng::SettingsStore& store = eng::SettingsStore::instance();
        store.open(path);
        store.setInteger("temp", 1);
        store.setInteger("gen", 0);
        for (int i = 0; i < kFloatKeys; ++i)
            store.setFloat("k" + std::to_string(i), expectedValue(0, i));
        ASSERT_TRUE(store.flush());
    }
    // How long one flush takes here (syncs cost what the disk makes them cost).
    long flushUs = 0;
    {
        eng::SettingsStore& store = eng::SettingsStore::instance();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.flush());
        flushUs = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count() /
                                    5);
    }

    // The writers below are other processes: this one lets go of the store (and its lock).
    eng::SettingsStore::instance().close();

    void* shared =
        ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    gMidFlush = static_cast<volatile int*>(shared);
    const int kills = envInt("QUAVERLY_KILLS", 200);
    std::mt19937 rng(static_cast<unsigned>(envInt("QUAVERLY_KILL_SEED", 7)));
    // Up to a few flushes long, so the kill lands anywhere in a write, a sync or a rename.
    std::uniform_int_distribution<long> delayUs(0, std::max(6000L, 4 * flushUs));
    int lastGen = 0, advanced = 0, midWrite = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            writeGenerationsForever(path, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        *gMidFlush = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer did not start";
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself, status " << status;
        const auto left = filesBeside(path);
        ASSERT_LE(left.temporaries, 1) << "temporary files of dead writers pile up";
        midWrite += *gMidFlush;

        const auto values = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(values.has_value()) << "the store file no longer parses";
        ASSERT_EQ(left.corrupt, 0);
        ASSERT_EQ(values->size(), static_cast<std::size_t>(kFloatKeys + 2));
        ASSERT_EQ(values->at("temp").i, 1);
        const int gen = values->at("gen").i;
        ASSERT_GE(gen, lastGen) << "an older flush came back";
        for (int i = 0; i < kFloatKeys; ++i) {
            const eng::StoredValue& v = values->at("k" + std::to_string(i));
            ASSERT_EQ(v.type, eng::StoredValue::Type::Float);
            ASSERT_EQ(v.f, expectedValue(gen, i)) << "key k" << i << " is not of flush " << gen;
        }
        if (gen > lastGen) ++advanced;
        lastGen = gen;
    }
    std::printf(
        "store crash safety: %d kills survived, %d after new flushes, %d in the middle of a "
        "flush, last flush %d, one flush %ld us\n",
        kills, advanced, midWrite, lastGen, flushUs);
    // Kills that all fell between writes would prove nothing.
    EXPECT_GT(midWrite, 0);
    EXPECT_GT(advanced, 0);
    ::munmap(shared, sizeof(int));
}

// The game itself killed while its first launch writes the defaults, one flush per key:
// whatever the file then holds, the next launch must end with every default in place. A
// store that says "first launch done" but lacks a best time reads 0 there, and a best time
// of 0 can never be beaten.
TEST(StoreCrashSafety, AGameKilledDuringItsFirstLaunchStillHasItsDefaultsAfterTheNext) {
    ScratchDir dir("firstlaunch");
    const std::string path = dir.file("settings.json");
    // How long a launch takes here, so the kills spread over all of it.
    long launchUs = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        reliability::Game::Config config;
        config.storePath = path;
        reliability::Game game(config);
        launchUs = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
    }
    const int kills = envInt("QUAVERLY_KILLS", 200);
    std::mt19937 rng(static_cast<unsigned>(envInt("QUAVERLY_KILL_SEED", 7)));
    std::uniform_int_distribution<long> delayUs(0, launchUs + 2000);
    int partial = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        fs::remove(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            reliability::Game::Config config;
            config.storePath = path;
            reliability::Game game(config);
            for (;;) game.frames(60);
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const auto left = eng::SettingsStore::readFile(path);
        if (left && !left->empty() && left->size() < 6) ++partial;

        reliability::Game::Config config;
        config.storePath = path;
        reliability::Game again(config);
        const auto values = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(values.has_value());
        for (const char* key : {keys::kFirstLaunch, keys::kClassicBest, keys::kClassicPictureBest,
                                keys::kArcadeBest, keys::kTimeBest, keys::kAlertBest})
            ASSERT_TRUE(values->count(key)) << key << " missing after a launch killed with "
                                            << (left ? left->size() : 0) << " keys written";
        EXPECT_EQ(values->at(keys::kClassicBest).f, 100.0f);
        EXPECT_EQ(values->at(keys::kClassicPictureBest).f, 100.0f);
    }
    std::printf("first-launch kills: %d survived, %d left a store with only some defaults\n", kills,
                partial);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

TEST(StoreFileMode, TheFileAndItsFoldersAreItsUsersOnly) {
    struct Case {
        const char* name;
        bool newFolders;      // the store makes data/quaverly itself
        bool existingFile;    // an older store file with open permissions
        bool staleTemporary;  // a temporary file left by an earlier crash, world-writable
        bool plantedFolder;   // a folder where an older game put its temporary file
    };
    const Case cases[] = {
        {"new file in new folders", true, false, false, false},
        {"existing file of mode 0644", false, true, false, false},
        {"stale temporary file of mode 0666", false, false, true, false},
        {"a folder at the old temporary name", false, false, false, true},
    };
    // With no umask at all, the store itself must ask for the private mode.
    const mode_t oldMask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("mode");
        const std::string path = dir.file("data/quaverly/settings.json");
        if (!c.newFolders) fs::create_directories(dir.path() / "data/quaverly");
        if (c.existingFile) {
            std::ofstream(path) << "{}\n";
            ::chmod(path.c_str(), 0644);
        }
        if (c.staleTemporary) {
            std::ofstream(path + ".tmp") << "{\"half\": ";
            ::chmod((path + ".tmp").c_str(), 0666);
        }
        if (c.plantedFolder) fs::create_directories(path + ".tmp/inside");
        eng::SettingsStore& store = eng::SettingsStore::instance();
        store.open(path);
        store.setInteger("temp", 1);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(modeOf(path), 0600u);
        if (c.newFolders) {
            EXPECT_EQ(modeOf(dir.file("data")), 0700u);
            EXPECT_EQ(modeOf(dir.file("data/quaverly")), 0700u);
        }
        EXPECT_EQ(modeOf(path + ".lock"), 0600u);
        if (c.staleTemporary) {
            EXPECT_FALSE(fs::exists(path + ".tmp")) << "left behind";
        }
        const auto values = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(values.has_value());
        EXPECT_EQ(values->at("temp").i, 1);
        store.setInteger("temp", 2);  // a second flush keeps the mode
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(modeOf(path), 0600u);
    }
    ::umask(oldMask);
}

}  // namespace
