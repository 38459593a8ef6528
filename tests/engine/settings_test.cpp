#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/settings.h"
#include "engine_test_util.h"

using enginetest::EngineTest;
using enginetest::TempDir;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public EngineTest {
protected:
    eng::SettingsStore& store = eng::SettingsStore::instance();
    TempDir dir;
};

TEST_F(SettingsTest, IntegerReadsOfEveryKind) {
    store.open(dir.file("store.json"));
    struct Case {
        const char* key;
        bool isFloat;
        float value;
        int reads;
    };
    const Case cases[] = {
        {"best_score", true, 23.7f, 23},       {"negative", true, -2.5f, -2},
        {"whole", true, 100.0f, 100},          {"tiny", true, 0.999f, 0},
        {"huge", true, 1e20f, 2147483647},     {"int", false, 7, 7},
        {"int_negative", false, -41, -41},
    };
    for (const Case& c : cases) {
        if (c.isFloat) {
            store.setFloat(c.key, c.value);
        } else {
            store.setInteger(c.key, static_cast<int>(c.value));
        }
    }
    EXPECT_EQ(store.getInteger("never_written"), 0);
    ASSERT_TRUE(store.flush());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopening the file");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(store.getInteger(c.key), c.reads);
            const auto& v = store.values().at(c.key);
            EXPECT_EQ(v.type, c.isFloat ? eng::StoredValue::Type::Float : eng::StoredValue::Type::Int);
            if (c.isFloat) {
                EXPECT_EQ(v.f, c.value);  // the very same float back from the file
            }
        }
        store.open(dir.file("store.json"));
    }
}

TEST_F(SettingsTest, FloatsAreWrittenAsTheShortestTextThatReadsBack) {
    struct Case {
        float f;
        const char* text;
    };
    const Case cases[] = {{23.7f, "23.7"}, {0.1f, "0.1"}, {100.0f, "100"}, {-2.5f, "-2.5"},
                          {16.666666f, "16.666666"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eng::SettingsStore::formatFloat(c.f), c.text);
    }
    store.open(dir.file("store.json"));
    store.setFloat("best_score", 23.7f);
    store.flush();
    EXPECT_NE(slurp(dir.file("store.json")).find("\"best_score\": {\"type\": \"float\", \"value\": 23.7}"),
              std::string::npos);
}

TEST_F(SettingsTest, FlushCreatesTheFolderAndAPrivateFile) {
    const std::string path = dir.file("data/quaverly/store.json");
    store.open(path);
    store.setInteger("temp", 1);
    ASSERT_TRUE(store.flush());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const auto back = eng::SettingsStore::readFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at("temp").i, 1);

    const auto traced = eventsOf("store");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*traced[0].field("op")), "set_int");
    EXPECT_EQ(std::get<std::string>(*traced[0].field("key")), "temp");
    EXPECT_EQ(std::get<long long>(*traced[0].field("value")), 1);
    EXPECT_EQ(std::get<std::string>(*traced[1].field("op")), "flush");
}

TEST_F(SettingsTest, AKilledFlushAlwaysLeavesAReadableFile) {
    const std::string path = dir.file("store.json");
    store.open(path);
    store.setInteger("temp", 1);
    ASSERT_TRUE(store.flush());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            eng::setTraceSink(nullptr);
            eng::SettingsStore& s = eng::SettingsStore::instance();
            for (int i = 0;; ++i) {
                // Enough keys that a write takes a while and can be cut in the middle.
                for (int k = 0; k < 200; ++k) s.setFloat("key" + std::to_string(k), i + k * 0.5f);
                s.flush();
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 1700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto back = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(back.has_value()) << slurp(path);
        EXPECT_EQ(back->at("temp").i, 1);
        // Either the first flush's one key, or a whole flush of the child.
        EXPECT_TRUE(back->size() == 1 || back->size() == 201) << back->size();
    }
}

TEST_F(SettingsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    const char* bad[] = {"{\"temp\": {\"type\": \"int\", \"val", "[1, 2, 3]", "", "\x89PNG\r\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const std::string path = dir.file("store.json");
        spit(path, text);
        logs.clear();
        store.open(path);
        EXPECT_TRUE(store.values().empty());
        EXPECT_EQ(store.getInteger("temp"), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(slurp(path + ".corrupt"), text);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind("STORE: ", 0), 0u) << logs[0];
        EXPECT_NE(logs[0].find("set aside"), std::string::npos) << logs[0];
        std::filesystem::remove(path + ".corrupt");
    }
}

TEST_F(SettingsTest, EntriesOfTheWrongShapeAreSkippedAndTheRestLoads) {
    const std::string path = dir.file("store.json");
    spit(path, R"({"temp": {"type": "int", "value": 1},
                   "text": {"type": "int", "value": "seven"},
                   "float_as_int": {"type": "int", "value": 2.5},
                   "odd_type": {"type": "double", "value": 3},
                   "bare": 5,
                   "best_score": {"type": "float", "value": 23.7}})");
    store.open(path);
    EXPECT_EQ(store.values().size(), 2u);
    EXPECT_EQ(store.getInteger("temp"), 1);
    EXPECT_EQ(store.getInteger("best_score"), 23);
    EXPECT_EQ(logs.size(), 4u);
    for (const auto& line : logs) EXPECT_EQ(line.rfind("STORE: ", 0), 0u) << line;
    EXPECT_TRUE(std::filesystem::exists(path));  // not set aside
}

TEST_F(SettingsTest, AnUnwritableFolderLogsEachFlushAndKeepsTheValues) {
    // A regular file where the folder should be: nothing can be created below it.
    spit(dir.file("blocker"), "x");
    store.open(dir.file("blocker/store.json"));
    store.setInteger("chack_lock_level", 2);
    logs.clear();
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& line : logs) EXPECT_EQ(line.rfind("STORE: ", 0), 0u) << line;
    EXPECT_EQ(store.getInteger("chack_lock_level"), 2);
}

TEST_F(SettingsTest, AFolderWhereTheFileShouldBeIsLeftAlone) {
    const std::string path = dir.file("store.json");
    std::filesystem::create_directories(path + "/inside");
    store.open(path);
    store.setInteger("temp", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    EXPECT_EQ(store.getInteger("temp"), 1);
    ASSERT_EQ(logs.size(), 2u);  // one for the open, one for the flush
    for (const auto& line : logs) EXPECT_EQ(line.rfind("STORE: ", 0), 0u) << line;
}

}  // namespace
