// The local leaderboard the built-in host keeps: what the popups post reaches the right
// mode's table in the right order, the file survives a restart, and a damaged file is set
// aside without taking the settings store with it.
#include "host/local_leaderboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "host/admob_helper.h"
#include "host/builtin_host.h"
#include "host_capture.h"
#include "tests/engine/engine_test_util.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

std::vector<long long> scores(const std::vector<LeaderboardEntry>& table) {
    std::vector<long long> out;
    for (const LeaderboardEntry& e : table) out.push_back(e.score);
    return out;
}

class LeaderboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        installBuiltinHost();
        board().open(path);
    }
    void TearDown() override {
        board().close();
        eng::SettingsStore::instance().close();
    }
    static LocalLeaderboard& board() { return LocalLeaderboard::instance(); }

    HostCapture capture;  // keeps the log lines out of the test's output
    enginetest::TempDir dir;
    const std::string path = dir.file("settings.leaderboard.json");
};

TEST(LeaderboardPath, NamedAfterTheStoreBesideIt) {
    EXPECT_EQ(LocalLeaderboard::pathBeside("/home/p/.local/share/quaverly/settings.json"),
              "/home/p/.local/share/quaverly/settings.leaderboard.json");
    EXPECT_EQ(LocalLeaderboard::pathBeside("/tmp/q"), "/tmp/q.leaderboard.json");
    EXPECT_EQ(LocalLeaderboard::pathBeside("/tmp/.hidden"), "/tmp/.hidden.leaderboard.json");
    EXPECT_EQ(LocalLeaderboard::pathBeside(""), "");
}

// Eleven games of each mode posted as its popup posts them (the mode started first, then
// the score); the table keeps the best ten in order, the slowest or lowest one left out.
TEST_F(LeaderboardTest, ElevenGamesKeepTheBestTenOfEachMode) {
    struct Case {
        int mode;
        std::vector<long long> posted;
        std::vector<long long> kept;
    };
    const Case cases[] = {
        {1, {31, 18, 44, 18, 25, 60, 12, 39, 27, 21, 33}, {12, 18, 18, 21, 25, 27, 31, 33, 39, 44}},
        {2, {57, 3, 120, 88, 0, 57, 14, 200, 9, 61, 75}, {200, 120, 88, 75, 61, 57, 57, 14, 9, 3}},
        {3, {20, 35, 19, 41, 27, 33, 22, 38, 30, 25, 29}, {41, 38, 35, 33, 30, 29, 27, 25, 22, 20}},
        {4, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 4}, {14, 13, 12, 11, 10, 9, 8, 7, 6, 5}},
        {5, {90, 80, 70, 60, 50, 40, 30, 20, 10, 95, 15}, {10, 15, 20, 30, 40, 50, 60, 70, 80, 90}},
    };
    for (const Case& c : cases) {
        for (long long s : c.posted) {
            AdmobHelper::set_level(c.mode);
            AdmobHelper::Submit_Score(static_cast<int>(s));
        }
    }
    const std::string day = LocalLeaderboard::today();
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        EXPECT_EQ(scores(board().table(c.mode)), c.kept);
        for (const LeaderboardEntry& e : board().table(c.mode)) EXPECT_EQ(e.date, day);
    }

    // A new run reads back the same tables.
    std::vector<LeaderboardEntry> before[LocalLeaderboard::kModes];
    for (int m = 1; m <= LocalLeaderboard::kModes; ++m) before[m - 1] = board().table(m);
    board().close();
    EXPECT_TRUE(board().table(1).empty());
    board().open(path);
    for (int m = 1; m <= LocalLeaderboard::kModes; ++m) EXPECT_EQ(board().table(m), before[m - 1]);
}

TEST_F(LeaderboardTest, EqualResultsKeepTheirOrderOfArrival) {
    board().record(1, 20, "2026-01-02");
    board().record(1, 20, "2026-01-01");
    board().record(1, 19, "2026-01-03");
    const std::vector<LeaderboardEntry> want = {
        {19, "2026-01-03"}, {20, "2026-01-02"}, {20, "2026-01-01"}};
    EXPECT_EQ(board().table(1), want);
    // A tie with the tenth arrives too late to stay.
    for (int i = 0; i < 7; ++i) board().record(1, 30, "2026-01-04");
    EXPECT_FALSE(board().record(1, 30, "2026-01-05"));
    EXPECT_EQ(board().table(1).back().date, "2026-01-04");
}

// A Time popup that stores a new best posts the count a second time (the 64-bit call): one
// game is one row. The next game of the same count is a row of its own.
TEST_F(LeaderboardTest, ATimeGamePostedTwiceIsOneRow) {
    AdmobHelper::set_level(3);
    AdmobHelper::Submit_Score(42);
    AdmobHelper::submitScore(42);
    EXPECT_EQ(scores(board().table(3)), (std::vector<long long>{42}));
    AdmobHelper::set_level(3);
    AdmobHelper::Submit_Score(42);
    EXPECT_EQ(scores(board().table(3)), (std::vector<long long>{42, 42}));
}

TEST_F(LeaderboardTest, AScoreWithNoModeStartedIsNotKept) {
    AdmobHelper::Submit_Score(42);
    AdmobHelper::set_level(9);
    AdmobHelper::Submit_Score(43);
    for (int m = 1; m <= LocalLeaderboard::kModes; ++m) EXPECT_TRUE(board().table(m).empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Damaged leaderboards of several kinds: each is set aside under its own name, the table
// starts empty and is written afresh, and the settings store beside it is read and left
// byte for byte as it was.
TEST_F(LeaderboardTest, ACorruptFileIsSetAsideAndTheStoreIsUntouched) {
    const char* const damaged[] = {
        "{\"1\":[{\"score\":12,\"date\":\"2026-01-0",  // cut short
        "[1,2,3]",
        "{\"7\":[]}",
        "{\"2\":[{\"score\":\"lots\",\"date\":\"2026-01-01\"}]}",
        "{\"2\":[{\"score\":5,\"date\":\"yesterday\"}]}",
        "\x01\x02garbage",
    };
    const std::string storePath = dir.file("settings.json");
    const std::string storeText =
        "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 57},\n"
        " \"best_score\": {\"type\": \"float\", \"value\": 12.5}}\n";
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        board().close();
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        writeAll(storePath, storeText);
        writeAll(path, text);

        eng::SettingsStore::instance().open(storePath);
        board().open(path);

        EXPECT_TRUE(board().table(2).empty());
        int asides = 0;
        for (const std::string& name : namesIn(dir.path()))
            if (name.rfind("settings.leaderboard.json.corrupt-", 0) == 0) {
                ++asides;
                EXPECT_EQ(readAll(dir.file(name)), text);
            }
        EXPECT_EQ(asides, 1);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(eng::SettingsStore::instance().getInteger("Arcade_best_score"), 57);

        EXPECT_TRUE(board().record(2, 57, "2026-01-01"));
        board().open(path);
        EXPECT_EQ(scores(board().table(2)), (std::vector<long long>{57}));
        EXPECT_EQ(readAll(storePath), storeText);
        for (const std::string& name : namesIn(dir.path()))
            EXPECT_EQ(name.find("settings.json.corrupt"), std::string::npos) << name;
    }
}

// A file written by hand with its rows out of order or more than ten of them is still a
// leaderboard: it is read as its best ten.
TEST_F(LeaderboardTest, AFileOutOfOrderIsReadAsItsBestTen) {
    std::string rows;
    for (int s = 1; s <= 12; ++s)
        rows += std::string(rows.empty() ? "" : ",") + "{\"score\":" + std::to_string(s) +
                ",\"date\":\"2026-02-01\"}";
    writeAll(path, "{\"1\":[" + rows + "],\"4\":[" + rows + "]}");
    board().open(path);
    EXPECT_EQ(scores(board().table(1)), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(scores(board().table(4)), (std::vector<long long>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
}

// A player who has posted nothing gets no file and no lock beside the store. The first
// result takes the lock and reads what another run wrote meanwhile: both runs' rows stay.
TEST_F(LeaderboardTest, TheFirstResultLocksAndKeepsWhatAnotherRunWroteMeanwhile) {
    EXPECT_TRUE(namesIn(dir.path()).empty());
    writeAll(path,
             "{\"2\":[{\"score\":80,\"date\":\"2026-01-01\"},"
             "{\"score\":20,\"date\":\"2026-01-01\"}]}");
    EXPECT_TRUE(board().record(2, 50, "2026-01-02"));
    EXPECT_TRUE(std::filesystem::exists(path + ".lock"));
    const std::vector<long long> want{80, 50, 20};
    EXPECT_EQ(scores(board().table(2)), want);
    board().open(path);
    EXPECT_EQ(scores(board().table(2)), want);
}

// Where the file cannot be kept (a folder in its place, a FIFO), the run keeps its scores
// in memory, says so, and leaves what is there alone.
TEST_F(LeaderboardTest, WhatIsNotAFileIsLeftAlone) {
    board().close();
    std::filesystem::create_directory(path);
    board().open(path);
    EXPECT_TRUE(board().record(2, 9, "2026-01-01"));
    EXPECT_EQ(scores(board().table(2)), (std::vector<long long>{9}));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    bool said = false;
    for (const std::string& line : capture.lines)
        said = said || line.find("LEADERBOARD: ") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
