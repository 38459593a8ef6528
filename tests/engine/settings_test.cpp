#include "engine/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_util.h"

using enginetest::EngineTest;
using enginetest::TempDir;

namespace {

// Binary mode keeps the bytes exact, so a result can be compared with what spit wrote. A path that
// cannot be opened gives an empty string, just as an empty file does, so tests check existence
// separately.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// text is in the file before the caller opens the store on it.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The store's set-aside copies in dir, by name (they sort oldest first).
std::vector<std::string> corruptCopies(const std::string& dir, const std::string& base) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        // Folders with such a name are returned too; a caller that wants files must filter.
        if (name.rfind(base + ".corrupt-", 0) == 0) out.push_back(e.path().string());
    }
    // Directory iteration has no defined order, so the age order comes from this sort alone.
    std::sort(out.begin(), out.end());
    return out;
}

// gtest builds a new fixture for each test, so dir is constructed anew, while store refers to the
// same object every time and carries its state from test to test.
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
    // Reading a float as an integer drops the fraction toward zero, so -2.5 gives -2 and not -3,
    // and a value beyond the int range stops at its end: 1e20 gives 2147483647.
    const Case cases[] = {
        {"best_score", true, 23.7f, 23},   {"negative", true, -2.5f, -2},
        {"whole", true, 100.0f, 100},      {"tiny", true, 0.999f, 0},
        {"huge", true, 1e20f, 2147483647}, {"int", false, 7, 7},
        {"int_negative", false, -41, -41},
    };
    for (const Case& c : cases) {
        if (c.isFloat) {
            store.setFloat(c.key, c.value);
        } else {
            // The integer cases pass through the float field of the table, so they must be small
            // enough for a float to hold exactly, as 7 and -41 are.
            store.setInteger(c.key, static_cast<int>(c.value));
        }
    }
    EXPECT_EQ(store.getInteger("never_written"), 0);
    ASSERT_TRUE(store.flush());
    // Pass 0 reads what the setters left in memory. The open at the end of the loop body reloads
    // the file, so pass 1 repeats the same checks on parsed values.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopening the file");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(store.getInteger(c.key), c.reads);
            const auto& v = store.values().at(c.key);
            // The kind must survive on its own: 100.0f is written as 100, which looks like an
            // integer, and only the stored type tells the two apart after a reload.
            EXPECT_EQ(v.type,
                      c.isFloat ? eng::StoredValue::Type::Float : eng::StoredValue::Type::Int);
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
    // Widening to double before printing would show 23.7f as 23.700000762939453. The last case
    // needs all eight digits, since 16.66667 reads back as a different float.
    const Case cases[] = {{23.7f, "23.7"},
                          {0.1f, "0.1"},
                          {100.0f, "100"},
                          {-2.5f, "-2.5"},
                          {16.666666f, "16.666666"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eng::SettingsStore::formatFloat(c.f), c.text);
    }
    store.open(dir.file("store.json"));
    store.setFloat("best_score", 23.7f);
    store.flush();
    // Matches the entry's text to the letter, including the spaces and the order of type and
    // value, so a change of layout in the writer fails here.
    EXPECT_NE(slurp(dir.file("store.json"))
                  .find("\"best_score\": {\"type\": \"float\", \"value\": 23.7}"),
              std::string::npos);
}

TEST_F(SettingsTest, FlushCreatesTheFolderAndAPrivateFile) {
    // Neither data nor quaverly exists yet, so the flush has to create two levels of folders.
    const std::string path = dir.file("data/quaverly/store.json");
    store.open(path);
    store.setInteger("temp", 1);
    ASSERT_TRUE(store.flush());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat reports along with the permissions; what remains
    // must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const auto back = eng::SettingsStore::readFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at("temp").i, 1);

    const auto traced = eventsOf("store");
    // Opening the store leaves no store event, so the set and the flush are the only two. The size
    // is asserted first because the lines below index into the list.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*traced[0].field("op")), "set_int");
    EXPECT_EQ(std::get<std::string>(*traced[0].field("key")), "temp");
    EXPECT_EQ(std::get<long long>(*traced[0].field("value")), 1);
    EXPECT_EQ(std::get<std::string>(*traced[1].field("op")), "flush");
}

TEST_F(SettingsTest, AKilledFlushAlwaysLeavesAReadableFile) {
    const std::string path = dir.file("store.json");
    store.open(path);
    // This flush gives the loop a complete file to start from, and its key is also in the memory
    // that each forked child inherits.
    store.setInteger("temp", 1);
    ASSERT_TRUE(store.flush());
    // The kill comes later each round, from 2000 microseconds in round 0 to 20700 in round 11, so
    // that it lands at different points of the child's writing.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            eng::setTraceSink(nullptr);
            eng::SettingsStore& s = eng::SettingsStore::instance();
            // The child never leaves this loop, so it cannot fall through into the parent's
            // checks; SIGKILL is what ends it.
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
        // Proves that the child was still writing when the signal came. Had it exited by itself,
        // the round would have tested nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto back = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(back.has_value()) << slurp(path);
        // The key is in the first file and in every flush of the child, so it must be there
        // whichever write was the last to complete. The child's 200 keys and this one make the 201
        // below.
        EXPECT_EQ(back->at("temp").i, 1);
        // Either the first flush's one key, or a whole flush of the child.
        EXPECT_TRUE(back->size() == 1 || back->size() == 201) << back->size();
    }
}

TEST_F(SettingsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    // Among these are an object cut off inside an entry and a well-formed array: valid JSON is not
    // enough, the top level must be an object.
    const char* bad[] = {"{\"temp\": {\"type\": \"int\", \"val", "[1, 2, 3]", "", "\x89PNG\r\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const std::string path = dir.file("store.json");
        spit(path, text);
        logs.clear();
        store.open(path);
        EXPECT_TRUE(store.values().empty());
        EXPECT_EQ(store.getInteger("temp"), 0);
        // The damaged file is moved, not copied: its path is free afterwards and its bytes are
        // found unchanged under the new name.
        EXPECT_FALSE(std::filesystem::exists(path));
        const auto copies = corruptCopies(dir.path(), "store.json");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(slurp(copies[0]), text);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind("STORE: ", 0), 0u) << logs[0];
        EXPECT_NE(logs[0].find("set aside as " + copies[0]), std::string::npos) << logs[0];
        store.setInteger("temp", 1);
        EXPECT_TRUE(store.flush()) << "a store set aside is written afresh";
        // Each round expects exactly one copy, so this round's copy has to go before the next one
        // opens the store.
        std::filesystem::remove(copies[0]);
    }
}

TEST_F(SettingsTest, EntriesOfTheWrongShapeAreSkippedAndTheRestLoads) {
    const std::string path = dir.file("store.json");
    // Four of the six entries are malformed, hence two values and four log lines below. A 2.5
    // marked as int is rejected, not truncated, although getInteger does truncate a stored float.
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

// Whatever opens as a store must still open as one after its own flush: a duplicate key
// keeps only its last value, so a stored value it replaced cannot vouch for the file.
TEST_F(SettingsTest, DuplicateKeysAreJudgedByTheValueTheyKeep) {
    struct Case {
        const char* text;
        bool isStore;
    };
    const Case cases[] = {
        {R"({"a": {"type": "int", "value": 1}, "a": {}})", false},
        {"{\"\\n\": {\"type\": 0}, \"\\n\": {}}", false},
        {R"({"a": {"type": "int", "value": 1}, "b": {}, "a": 5})", false},
        {R"({"a": {}, "a": {"type": "int", "value": 1}})", true},
        {R"({"a": {"type": "int", "value": 1}, "b": {}, "b": {"type": 7}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.file("dup.json");
        spit(path, c.text);
        store.open(path);
        EXPECT_EQ(std::filesystem::exists(path), c.isStore);
        ASSERT_TRUE(store.flush());
        const auto first = store.values();
        const std::string written = slurp(path);
        logs.clear();
        store.open(path);
        EXPECT_TRUE(std::filesystem::exists(path)) << "its own flush was set aside: " << written;
        EXPECT_TRUE(corruptCopies(dir.path(), "dup.json").size() == (c.isStore ? 0u : 1u));
        EXPECT_EQ(store.values().size(), first.size());
        EXPECT_EQ(slurp(path), written);
        for (const auto& copy : corruptCopies(dir.path(), "dup.json"))
            std::filesystem::remove(copy);
    }
}

TEST_F(SettingsTest, AnUnwritableFolderLogsEachFlushAndKeepsTheValues) {
    // A regular file where the folder should be: nothing can be created below it.
    spit(dir.file("blocker"), "x");
    store.open(dir.file("blocker/store.json"));
    store.setInteger("chack_lock_level", 2);
    // Drops whatever the open logged, so that the count below covers the two flushes alone.
    logs.clear();
    EXPECT_FALSE(store.flush());
    // The second call shows that a failure is neither remembered nor silenced: it tries again and
    // logs again.
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& line : logs) EXPECT_EQ(line.rfind("STORE: ", 0), 0u) << line;
    EXPECT_EQ(store.getInteger("chack_lock_level"), 2);
}

// The window's launch defers its writes past the first picture: every flush is recorded as
// it comes, nothing reaches the disk until the deferral ends, and then the whole store does,
// wherever it ends: let go, at close, or at the open of another store.
TEST_F(SettingsTest, DeferredFlushesWriteOnceWhenLetGoClosedOrReopened) {
    enum class End { LetGo, Close, OpenAnother, Nothing };
    for (End end : {End::LetGo, End::Close, End::OpenAnother, End::Nothing}) {
        SCOPED_TRACE(static_cast<int>(end));
        const std::string path = dir.file("deferred.json");
        std::filesystem::remove(path);
        store.open(path);
        events.clear();
        store.deferWrites();
        if (end != End::Nothing) {
            store.setInteger("temp", 1);
            EXPECT_TRUE(store.flush());
            store.setFloat("best_score", 100.0f);
            EXPECT_TRUE(store.flush());
            EXPECT_FALSE(std::filesystem::exists(path)) << "written before the deferral ended";
            EXPECT_EQ(eventsOf("store").size(), 4u) << "each flush is recorded when asked";
        }
        switch (end) {
            case End::LetGo:
            case End::Nothing:
                EXPECT_TRUE(store.writeDeferred());
                break;
            case End::Close:
                store.close();
                break;
            case End::OpenAnother:
                store.open(dir.file("another.json"));
                break;
        }
        if (end == End::Nothing) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing was flushed";
            continue;
        }
        const auto back = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->at("temp").i, 1);
        EXPECT_EQ(back->at("best_score").f, 100.0f);
        if (end == End::LetGo) {
            // Flushes write at once again.
            store.setInteger("temp", 2);
            EXPECT_TRUE(store.flush());
            EXPECT_EQ(eng::SettingsStore::readFile(path)->at("temp").i, 2);
        }
        store.writeDeferred();
    }
}

// A deferred write that fails says so once, when it is made.
TEST_F(SettingsTest, ADeferredWriteThatFailsIsLoggedWhenItIsMade) {
    spit(dir.file("blocker"), "x");
    store.open(dir.file("blocker/store.json"));
    store.deferWrites();
    store.setInteger("temp", 1);
    logs.clear();
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(logs.empty());
    EXPECT_FALSE(store.writeDeferred());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("STORE: cannot write", 0), 0u) << logs[0];
    EXPECT_EQ(store.getInteger("temp"), 1);
}

TEST_F(SettingsTest, AFolderWhereTheFileShouldBeIsLeftAlone) {
    const std::string path = dir.file("store.json");
    // The inner folder gives the directory some content, so the check after the flush would notice
    // if it had been removed or replaced.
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

namespace {

TEST_F(SettingsTest, FloatsOfEveryMagnitudeComeBackFromTheFile) {
    const float cases[] = {FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                           1e38f,   23.7f,    -0.0f};
    const std::string path = dir.file("store.json");
    store.open(path);
    for (const float& f : cases) store.setFloat("k" + std::to_string(&f - cases), f);
    ASSERT_TRUE(store.flush());
    store.open(path);
    for (const float& f : cases) {
        const std::string key = "k" + std::to_string(&f - cases);
        SCOPED_TRACE(key + " = " + eng::SettingsStore::formatFloat(f));
        ASSERT_EQ(store.values().count(key), 1u) << slurp(path);
        EXPECT_EQ(std::memcmp(&store.values().at(key).f, &f, sizeof f), 0);
    }
    // What other writers put for the largest float reads as it too, down to a decimal
    // below halfway to 2^128 whose nearest double is halfway: digits rounded once.
    spit(path, R"({"a": {"type": "float", "value": 3.4028234663852886e38},
                   "b": {"type": "float", "value": 3.40282356e38},
                   "c": {"type": "float", "value": 3.4028235677973366e38},
                   "too_far": {"type": "float", "value": 340282356779733661637539395458142568448}})");
    store.open(path);
    EXPECT_EQ(store.values().at("a").f, FLT_MAX);
    EXPECT_EQ(store.values().at("b").f, FLT_MAX);
    EXPECT_EQ(store.values().at("c").f, FLT_MAX);
    EXPECT_EQ(store.values().count("too_far"), 0u) << "it would be infinity";
}

TEST_F(SettingsTest, ANumberThatIsNotFiniteIsNeverStored) {
    store.open(dir.file("store.json"));
    store.setFloat("best_score", 23.7f);
    logs.clear();
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        store.setFloat("best_score", f);
        eng::StoredValue v;
        v.type = eng::StoredValue::Type::Float;
        v.f = f;
        EXPECT_FALSE(store.setValue("best_score", v));
        // A refused write leaves the earlier value in place; it neither clears the key nor stores
        // a substitute.
        EXPECT_EQ(store.values().at("best_score").f, 23.7f);
    }
    // Each of the three values is refused twice, once by setFloat and once by setValue, yet the
    // six refusals leave three lines.
    EXPECT_EQ(logs.size(), 3u);
}

TEST_F(SettingsTest, DamagedStoresAreSetAsideWithoutEverOverwritingACopy) {
    const std::string path = dir.file("store.json");
    // Folders where the copies of this second and the next would go: the set-aside goes on
    // past them, and never into a folder of the old single name either.
    std::filesystem::create_directory(path + ".corrupt");
    for (int ahead = 0; ahead < 2; ++ahead) {
        // Two stamps are blocked because the clock may pass into the next second between this loop
        // and the first open.
        const std::time_t t = std::time(nullptr) + ahead;
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", std::gmtime(&t));
        std::filesystem::create_directory(path + ".corrupt-" + stamp);
    }
    // Two more than are kept, so the numbered texts show whether the two oldest copies were the
    // ones dropped.
    const int kBad = eng::SettingsStore::kKeptCorruptCopies + 2;
    for (int i = 0; i < kBad; ++i) {
        spit(path, "damaged store " + std::to_string(i));
        // Several of these opens can fall within one second, so the time stamp alone cannot keep
        // the names of the copies apart.
        store.open(path);
        EXPECT_TRUE(store.values().empty());
    }
    std::vector<std::string> copies;
    for (const std::string& c : corruptCopies(dir.path(), "store.json"))
        if (std::filesystem::is_regular_file(c)) copies.push_back(c);
    // The newest few are kept.
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(eng::SettingsStore::kKeptCorruptCopies));
    std::vector<std::string> kept;
    for (const std::string& c : copies) kept.push_back(slurp(c));
    std::vector<std::string> newest;
    // The range starts at 2, so "damaged store 0" and "damaged store 1" must be gone.
    for (int i = kBad - eng::SettingsStore::kKeptCorruptCopies; i < kBad; ++i)
        newest.push_back("damaged store " + std::to_string(i));
    // Sorting by text agrees with the numeric order of newest as long as the numbers have one
    // digit, that is, while kBad is at most 10.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, newest);
    EXPECT_TRUE(std::filesystem::is_directory(path + ".corrupt"));
}

TEST_F(SettingsTest, ADamagedStoreThatCannotBeSetAsideIsNeverWrittenOver) {
    // A name so long that a set-aside copy's name would pass the system's limit of 255, while
    // the flush's temporary name still fits.
    const std::string path = dir.file(std::string(240, 's'));
    spit(path, "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 321}, cut sh");
    logs.clear();
    store.open(path);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("cannot be set aside"), std::string::npos) << logs[0];
    store.setInteger("temp", 1);
    // The damaged file still sits at the store's path, so a flush would destroy the only copy of
    // it. The store refuses instead, and the bytes stay as they were.
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(slurp(path), "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 321}, cut sh");
    EXPECT_TRUE(corruptCopies(dir.path(), std::string(240, 's')).empty());
}

TEST_F(SettingsTest, StoresLargerThanAStoreMayBeAreNeitherReadNorWritten) {
    const std::string path = dir.file("store.json");
    std::string huge = "{\"temp\": {\"type\": \"int\", \"value\": 1}, \"pad\": \"";
    // The padding alone reaches the limit and the text around it goes past. The JSON is otherwise
    // well formed, so it is the size that gets it set aside.
    huge += std::string(eng::SettingsStore::kMaxFileBytes, 'p') + "\"}";
    spit(path, huge);
    store.open(path);
    EXPECT_TRUE(store.values().empty());
    ASSERT_EQ(corruptCopies(dir.path(), "store.json").size(), 1u);

    // Keys enough to pass the limit: the flush refuses, so the next launch is never the one
    // that finds a file it refuses.
    store.setInteger("Arcade_best_score", 321);
    ASSERT_TRUE(store.flush());
    // The keys alone come to 1,014,890 bytes: 4000 times 250 plus their digits. If kMaxFileBytes
    // is raised beyond what this produces, the loop has to grow with it.
    for (int k = 0; k < 4000; ++k) store.setInteger(std::string(250, 'k') + std::to_string(k), k);
    EXPECT_FALSE(store.flush());
    const auto back = eng::SettingsStore::readFile(path);
    ASSERT_TRUE(back.has_value());
    // The refused flush left the previous file whole, with the one key written before the loop.
    EXPECT_EQ(back->size(), 1u);
    EXPECT_EQ(back->at("Arcade_best_score").i, 321);
}

TEST_F(SettingsTest, AStoreAnotherProcessHasIsReadButNotWritten) {
    const std::string path = dir.file("store.json");
    store.open(path);
    store.setInteger("Arcade_best_score", 321);
    ASSERT_TRUE(store.flush());
    // The parent has to let go of the store before the fork, so that the child is the one that
    // gets hold of it.
    store.close();
    // The child writes to ready once it has opened the store; the parent writes to done when the
    // child may leave. Without this exchange, the order of the two opens would be left to chance.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        eng::setTraceSink(nullptr);
        eng::setLogSink([](const std::string&) {});
        store.open(path);
        char byte = 1;
        // The child waits in this read with the store still open. It leaves by _exit, which skips
        // the exit handlers and buffered output it inherited from the test program. Status 2 means
        // the pipes failed, 1 that the store was held back.
        if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1) ::_exit(2);
        ::_exit(store.heldBack().empty() ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has opened the store, so the open below is certain to be the second.
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    logs.clear();
    store.open(path);
    EXPECT_NE(store.heldBack(), "");
    EXPECT_EQ(store.getInteger("Arcade_best_score"), 321) << "the player's values are still read";
    store.setInteger("Arcade_best_score", 5);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(!logs.empty() && logs[0].find("in use by another process") != std::string::npos);
    EXPECT_EQ(::write(done[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting for the child to end also guarantees that its hold is gone before the store is
    // opened again below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first opener held it";
    // Read from disk, because the store's memory holds the 5 that was set but never written.
    EXPECT_EQ(eng::SettingsStore::readFile(path)->at("Arcade_best_score").i, 321);
    // Once the other process is gone, the store is this one's.
    store.open(path);
    EXPECT_EQ(store.heldBack(), "");
    EXPECT_TRUE(store.flush());
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

const char kGood[] = "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 321}}\n";

// A lock that cannot be had keeps the store from being written just as another game's
// lock does: two games without it would each overwrite the other's acknowledged bests.
TEST_F(SettingsTest, AStoreWhoseLockCannotBeHadIsReadButNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string& lock)> make;
        bool needsNonRoot;  // permissions do not stop root
    };
    const Case cases[] = {
        {"a symbolic link",
         [&](const std::string& lock) {
             spit(dir.file("elsewhere"), "");
             ::symlink(dir.file("elsewhere").c_str(), lock.c_str());
         },
         false},
        {"a dangling symbolic link",
         [&](const std::string& lock) { ::symlink(dir.file("nowhere").c_str(), lock.c_str()); },
         false},
        {"a folder", [](const std::string& lock) { ::mkdir(lock.c_str(), 0700); }, false},
        {"a FIFO", [](const std::string& lock) { ::mkfifo(lock.c_str(), 0600); }, false},
        {"its own file, read-only",
         [](const std::string& lock) {
             spit(lock, "");
             ::chmod(lock.c_str(), 0400);
         },
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        const std::string path = dir.file("store" + std::to_string(n++) + ".json");
        spit(path, kGood);
        c.make(path + ".lock");
        logs.clear();
        store.open(path);
        EXPECT_EQ(store.getInteger("Arcade_best_score"), 321) << "the player's values are read";
        ASSERT_FALSE(logs.empty());
        EXPECT_NE(logs[0].find("cannot lock"), std::string::npos) << logs[0];
        EXPECT_NE(store.heldBack(), "");
        store.setInteger("Arcade_best_score", 5);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(slurp(path), kGood);
    }
}

// Another game may write the store while this one has no lock yet (its folder was not
// there) or holds a lock that is no longer the file at the lock's name (the folder was
// removed): before it writes, this one locks again and reads what is there.
TEST_F(SettingsTest, ALockTakenLateReadsTheStoreBeforeItsFirstWrite) {
    const std::string folder = dir.file("late");
    const std::string path = folder + "/store.json";
    store.open(path);  // no folder: nothing to lock yet
    EXPECT_EQ(store.heldBack(), "");
    store.setInteger("temp", 1);  // a first launch's marker, over nothing
    // Meanwhile another game makes the folder, writes its best and ends.
    std::filesystem::create_directories(folder);
    spit(path, kGood);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.getInteger("Arcade_best_score"), 321);
    auto back = eng::SettingsStore::readFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at("Arcade_best_score").i, 321);
    EXPECT_EQ(back->at("temp").i, 1);

    // The folder goes while the game runs and another game makes it again and holds it.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    spit(path, "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 400}}\n");
    const int other = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    store.setInteger("Time_best_score", 9);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(eng::SettingsStore::readFile(path)->at("Arcade_best_score").i, 400);
    ::close(other);

    // Gone again and no other game: this one locks anew, keeps its own change and the
    // other game's best.
    store.open(path);
    store.setInteger("Time_best_score", 9);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    spit(path,
         "{\"Arcade_best_score\": {\"type\": \"int\", \"value\": 500}, "
         "\"Time_best_score\": {\"type\": \"int\", \"value\": 1}}\n");
    ASSERT_TRUE(store.flush());
    back = eng::SettingsStore::readFile(path);
    EXPECT_EQ(back->at("Arcade_best_score").i, 500);
    EXPECT_EQ(back->at("Time_best_score").i, 1) << "written over nothing: the file's value wins";
    store.setInteger("Time_best_score", 12);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(eng::SettingsStore::readFile(path)->at("Time_best_score").i, 12);
}

// Only names of exactly the store's own pattern are its copies: copies go oldest first by
// the order they were made, whatever the clock said, never the one just made, and never
// a file of the player's or one whose number is past any count.
TEST_F(SettingsTest, SetAsideCopiesArePrunedByTheOrderTheyWereMade) {
    const std::string path = dir.file("store.json");
    const int kKept = eng::SettingsStore::kKeptCorruptCopies;
    // Copies made while the clock was years ahead, oldest first.
    std::vector<std::string> ahead;
    for (int i = 1; i <= kKept; ++i) {
        ahead.push_back(path + ".corrupt-20990101T000000Z" +
                        (i > 1 ? "-" + std::to_string(i) : std::string()));
        spit(ahead.back(), "copy " + std::to_string(i));
    }
    const std::vector<std::string> players = {
        path + ".corrupt-my-own-notes.txt",                      // 16 characters, not a time
        path + ".corrupt-20240101T000000Z-9223372036854775807",  // a number near LONG_MAX
        path + ".corrupt-20240101T000000Z-02",
        path + ".corrupt-20240101T000000Zx",
    };
    for (const std::string& p : players) spit(p, "the player's");
    spit(path, "damaged");
    logs.clear();
    store.open(path);
    ASSERT_FALSE(logs.empty());
    const std::size_t at = logs[0].find("set aside as ");
    ASSERT_NE(at, std::string::npos) << logs[0];
    const std::string made = logs[0].substr(at + 13, logs[0].find(';', at) - at - 13);
    EXPECT_EQ(slurp(made), "damaged") << made;
    EXPECT_FALSE(std::filesystem::exists(ahead[0])) << "the oldest copy goes";
    for (int i = 1; i < kKept; ++i) EXPECT_TRUE(std::filesystem::exists(ahead[i])) << ahead[i];
    for (const std::string& p : players) EXPECT_EQ(slurp(p), "the player's") << p;
    // The next copy is newer still, whatever its time.
    spit(path, "damaged again");
    logs.clear();
    store.open(path);
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_FALSE(std::filesystem::exists(ahead[1]));
}

// Whatever the umask, the store and its lock are their owner's to read and write, and
// nobody else's.
TEST_F(SettingsTest, TheStoreAndItsLockAreMode0600WhateverTheUmask) {
    for (mode_t mask : {0777, 0277, 0022, 0}) {
        SCOPED_TRACE(mask);
        const std::string path = dir.file("umask" + std::to_string(mask) + "/store.json");
        const mode_t old = ::umask(mask);
        store.open(path);
        store.setInteger("temp", 1);
        const bool flushed = store.flush();
        store.close();
        ::umask(old);
        ASSERT_TRUE(flushed);
        for (const std::string& f : {path, path + ".lock"}) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        }
        store.open(path);
        EXPECT_EQ(store.getInteger("temp"), 1);
        EXPECT_EQ(store.heldBack(), "");
    }
}

// Run as root on a player's store, the rewritten store and the lock stay the player's.
TEST_F(SettingsTest, ARunAsRootLeavesThePlayersStoreThePlayers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const uid_t player = 4242;
    const gid_t group = 4343;
    const std::string folder = dir.file("home");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), player, group), 0);
    const std::string path = folder + "/store.json";
    spit(path, kGood);
    ASSERT_EQ(::chown(path.c_str(), player, group), 0);
    store.open(path);
    store.setInteger("Time_best_score", 3);
    ASSERT_TRUE(store.flush());
    store.close();
    for (const std::string& f : {path, path + ".lock"}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, player) << f;
        EXPECT_EQ(st.st_gid, group) << f;
    }
}

// A key holding a NUL would read back as the key before it: the store refuses it.
TEST_F(SettingsTest, AKeyHoldingANulIsRefused) {
    store.open(dir.file("store.json"));
    EXPECT_FALSE(
        store.setValue(std::string("best_score\0x", 12), {eng::StoredValue::Type::Int, 1, 0}));
    EXPECT_FALSE(store.has("best_score"));
    EXPECT_TRUE(store.values().empty());
}

// The file's bytes, layout and spelling alike: another version of the game, or the player
// with an editor, reads the same file.
TEST_F(SettingsTest, TheFileIsWrittenByteForByteInItsLayout) {
    using T = eng::StoredValue::Type;
    EXPECT_EQ(eng::SettingsStore::serialise({}), "{}\n");
    const std::map<std::string, eng::StoredValue> values = {
        {"Arcade_best_score", {T::Int, 321, 0}},
        {"Time_best_score", {T::Int, -2147483647 - 1, 0}},
        {"best_score", {T::Float, 0, 23.7f}},
        {"Classic_BG_best_score", {T::Float, 0, 100.0f}},
        {"largest", {T::Float, 0, FLT_MAX}},
        {"smallest", {T::Float, 0, std::numeric_limits<float>::denorm_min()}},
        {"minus_zero", {T::Float, 0, -0.0f}},
        {"a \"quoted\" back\\slash\nand tab\t", {T::Int, 1, 0}},
    };
    const std::map<std::string, std::string> carried = {
        {"future_key", R"({"type":"colour","value":[1,2.50]})"},
        {std::string("temp\0x", 6), R"({"type":"int","value":1})"},
    };
    EXPECT_EQ(
        eng::SettingsStore::serialise(values, carried),
        "{\n"
        "  \"Arcade_best_score\": {\"type\": \"int\", \"value\": 321},\n"
        "  \"Classic_BG_best_score\": {\"type\": \"float\", \"value\": 100},\n"
        "  \"Time_best_score\": {\"type\": \"int\", \"value\": -2147483648},\n"
        "  \"a \\\"quoted\\\" back\\\\slash\\nand tab\\t\": {\"type\": \"int\", \"value\": 1},\n"
        "  \"best_score\": {\"type\": \"float\", \"value\": 23.7},\n"
        "  \"future_key\": {\"type\":\"colour\",\"value\":[1,2.50]},\n"
        "  \"largest\": {\"type\": \"float\", \"value\": 3.4028235e+38},\n"
        "  \"minus_zero\": {\"type\": \"float\", \"value\": -0.0},\n"
        "  \"smallest\": {\"type\": \"float\", \"value\": 1e-45},\n"
        "  \"temp\\u0000x\": {\"type\":\"int\",\"value\":1}\n"
        "}\n");
    // And read back, the file gives the same values and carries the same entries.
    const std::string path = dir.file("store.json");
    spit(path, eng::SettingsStore::serialise(values, carried));
    store.open(path);
    EXPECT_EQ(store.values().size(), values.size());
    EXPECT_EQ(store.getInteger("best_score"), 23);
    EXPECT_FALSE(store.has("temp"));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(slurp(path), eng::SettingsStore::serialise(values, carried));
}

}  // namespace
