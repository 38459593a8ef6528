// The language table: which file each device language reads, what a broken file leaves,
// and how lookups match keys.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "game/mode_rules.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {
    "English.json",   "Chinese.json",    "French.json",  "Italian.json", "German.json",
    "Spanish.json",   "Dutch.json",      "Russian.json", "Korian.json",  "Japanese.json",
    "Hungarian.json", "Portuguese.json", "Arebic.json",  "Hindi.json",
};

// The language manager, the device override, the asset root and the log sink all outlive a single
// test. SetUp gives each a known state and TearDown puts them back, so no test depends on the one
// before.
class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageManager::resetForTests();
        eng::Device::setLanguageOverride("en");  // not whatever the machine's locale says
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
        eng::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        LanguageManager::resetForTests();
        eng::Device::setLanguageOverride("");
        eng::setLogSink(nullptr);
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        // tempDir stays empty in tests that never call useAssets, and then there is nothing to
        // delete.
        if (!tempDir.empty()) fs::remove_all(tempDir);
    }

    // An asset folder of our own: name -> content.
    void useAssets(const std::vector<std::pair<std::string, std::string>>& files) {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        tempDir = fs::temp_directory_path() /
                  ("quaverly_i18n_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is emptied on each call, so it holds only the files named in the latest one.
        // A test that needs English.json to be absent relies on this.
        fs::remove_all(tempDir);
        fs::create_directories(tempDir);
        // Each stream is a temporary that closes at the end of the statement, so the content is on
        // disk before anything reads it.
        for (const auto& [name, content] : files) std::ofstream(tempDir / name) << content;
        eng::FileUtils::instance().setAssetRoot(tempDir.string());
    }

    std::vector<std::string> lines;
    fs::path tempDir;
};

TEST_F(LanguageManagerTest, DeviceLanguageChoosesFileAndLogLines) {
    // Each file answers "Start" with its own name, so the text shows which file was read.
    std::vector<std::pair<std::string, std::string>> files;
    // For French.json this builds {"Start": "French.json"}.
    for (const char* f : kFiles) files.emplace_back(f, std::string("{\"Start\": \"") + f + "\"}");
    useAssets(files);

    // An unsupported language logs two lines, its code and a warning, and then reads the English
    // file.
    const std::vector<std::string> fallback = {"LANGUAGE CODE :=15",
                                               "LANGUAGE CODE :=Unknown language. Use english"};
    struct Case {
        const char* code;
        std::vector<std::string> lines;
        const char* file;
    };
    const Case cases[] = {
        {"en", {"LANGUAGE CODE :=4"}, "English.json"},
        {"zh", {"LANGUAGE CODE :=2"}, "Chinese.json"},
        {"fr", {"LANGUAGE CODE :=5"}, "French.json"},
        {"it", {"LANGUAGE CODE :=9"}, "Italian.json"},
        {"de", {"LANGUAGE CODE :=6"}, "German.json"},
        {"es", {"LANGUAGE CODE :=13"}, "Spanish.json"},
        {"nl", {"LANGUAGE CODE :=3"}, "Dutch.json"},
        {"ru", {"LANGUAGE CODE :=12"}, "Russian.json"},
        {"ko", {"LANGUAGE CODE :=14"}, "Korian.json"},
        {"ja", {"LANGUAGE CODE :=10"}, "Japanese.json"},
        {"hu", {"LANGUAGE CODE :=8"}, "Hungarian.json"},
        {"pt", {"LANGUAGE CODE :=11"}, "Portuguese.json"},
        {"ar", {"LANGUAGE CODE :=1"}, "Arebic.json"},
        {"nb", fallback, "English.json"},
        {"pl", fallback, "English.json"},
        {"tr", fallback, "English.json"},
        {"uk", fallback, "English.json"},
        {"ro", fallback, "English.json"},
        {"bg", fallback, "English.json"},
        // Outside the query's list: reported as English, so no fallback warning.
        {"sv", {"LANGUAGE CODE :=4"}, "English.json"},
        {"hi", {"LANGUAGE CODE :=4"}, "English.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The table is loaded once and kept, so without a reset every later case would get the
        // first one's file. The log is cleared afterwards and the override set before the lookup
        // that loads the file.
        LanguageManager::resetForTests();
        lines.clear();
        eng::Device::setLanguageOverride(c.code);

        // This lookup has to come before the log check, because it is what loads the table and
        // writes the lines.
        EXPECT_EQ(LanguageManager::getString("Start"), c.file);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(LanguageManagerTest, BrokenOrMissingFileLeavesAnEmptyTable) {
    // The contents range from no text at all to valid JSON of the wrong kind. The array parses
    // without error but has no members to look up, and it must be reported like the others.
    struct Case {
        const char* what;
        const char* content;  // nullptr: no English.json at all
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"trailing comma", "{\"Start\": \"Go\",}"},
        {"comment", "{\"Start\": \"Go\" /* tap */}"},
        {"truncated", "{\"Start\": \"Go"},
        {"not an object", "[\"Start\", \"Go\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content)
            useAssets({{"English.json", c.content}});
        else
            useAssets({{"French.json", "{\"Start\": \"Go\"}"}});
        eng::Device::setLanguageOverride("en");
        LanguageManager::resetForTests();
        lines.clear();

        // An empty table answers with the key itself, so captions fall back to their key text.
        EXPECT_EQ(LanguageManager::getString("Start"), "Start");
        EXPECT_EQ(LanguageManager::getString("YOUR SCORE"), "YOUR SCORE");
        // Two lookups leave only one pair of lines, so a failed load is not tried again.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"LANGUAGE CODE :=4", "Language file parsing error!"}));
    }
}

TEST_F(LanguageManagerTest, ReadOnceAndTheSameInstanceAfter) {
    useAssets({{"Korian.json", "{\"Start\": \"ko\"}"}, {"French.json", "{\"Start\": \"fr\"}"}});
    eng::Device::setLanguageOverride("ko");
    // Getting the instance is enough to load the file; no lookup is needed first.
    LanguageManager* first = LanguageManager::getInstance();
    EXPECT_EQ(lines, std::vector<std::string>{"LANGUAGE CODE :=14"});
    lines.clear();

    // Changing the device language later changes nothing for this process.
    eng::Device::setLanguageOverride("fr");
    EXPECT_EQ(LanguageManager::getInstance(), first);
    // The French file exists and would give "fr", so "ko" proves that the loaded table was kept.
    EXPECT_EQ(LanguageManager::getString("Start"), "ko");
    EXPECT_TRUE(lines.empty());
}

TEST_F(LanguageManagerTest, KeysMatchByteForByte) {
    // The doubled backslash reaches the JSON parser as the escape \n, so the key in the table
    // holds a real line feed, just like the C++ literal used for the lookup.
    useAssets({{"English.json", "{\"MORE \\n APPS\": \"more\", \"YOUR SCORE\": \"score\"}"}});
    LanguageManager* lm = LanguageManager::getInstance();
    EXPECT_EQ(lm->getStringForKey("MORE \n APPS"), "more");
    EXPECT_EQ(lm->getStringForKey("YOUR SCORE"), "score");

    struct Case {
        const char* key;
    };
    // Each entry differs from a stored key in one respect, such as a missing space, letter case or
    // a trailing space. The empty key is looked up like any other and comes back empty.
    const Case absent[] = {
        {"MORE   APPS"},  // space in place of the line feed
        {"MORE \nAPPS"}, {"your score"}, {"YOUR SCORE "}, {""},
    };
    for (const Case& c : absent) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lm->getStringForKey(c.key), c.key);
    }
}

TEST_F(LanguageManagerTest, LookupsReturnIndependentCopies) {
    eng::Device::setLanguageOverride("de");  // the shipped German file
    std::string first = LanguageManager::getString("Level Complete");
    const std::string second = LanguageManager::getString("Level Complete");
    EXPECT_EQ(first, second);
    // If lookups shared their text with the table, this change would show in the next one.
    first += " (changed)";
    EXPECT_EQ(LanguageManager::getString("Level Complete"), second);
}

TEST_F(LanguageManagerTest, NonStringMemberGivesTheKey) {
    // The file is valid JSON, so it loads. A number, a null and an object are each treated as if
    // the key had no text, and "Arcade" shows that such members do not spoil their neighbours.
    useAssets({{"English.json",
                "{\"Start\": 5, \"Time\": null, \"Alert\": {\"x\": \"y\"}, \"Arcade\": \"Go\"}"}});
    for (const char* key : {"Start", "Time", "Alert"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(LanguageManager::getString(key), key);
    }
    EXPECT_EQ(LanguageManager::getString("Arcade"), "Go");
}

TEST_F(LanguageManagerTest, AKeyNamedTwiceCountsByItsFirstMember) {
    useAssets({{"English.json",
                "{\"Start\": \"first\", \"Start\": \"second\", \"Time\": 1, "
                "\"Time\": \"late\", \"A\\u0000B\": \"nul\"}"}});
    EXPECT_EQ(LanguageManager::getString("Start"), "first");
    // The first "Time" is a number and the second is text. The first one counts, so the result is
    // the key and not "late".
    EXPECT_EQ(LanguageManager::getString("Time"), "Time");
    // The explicit length of 3 keeps the zero byte and the B; built from the bare literal, the
    // string would end after A. The next check shows that "A" does not match this longer key
    // either.
    EXPECT_EQ(LanguageManager::getString(std::string("A\0B", 3)), "nul");
    EXPECT_EQ(LanguageManager::getString("A"), "A");
}

TEST(LanguageFiles, EveryFileHoldsEveryKeyAsText) {
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(QUAVERLY_ASSET_DIR) + "/" + file, std::ios::binary);
        ASSERT_TRUE(in) << "missing";
        // The extra parentheses stop the compiler from reading this line as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        rapidjson::Document doc;
        // The flag makes invalid UTF-8 a parse error, which the default flags would let through.
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
        ASSERT_FALSE(doc.HasParseError()) << "offset " << doc.GetErrorOffset();
        ASSERT_TRUE(doc.IsObject());
        const bool isEnglish = std::string(file) == "English.json";
        for (const char* key : kLanguageKeys) {
            SCOPED_TRACE(key);
            auto it = doc.FindMember(key);
            ASSERT_NE(it, doc.MemberEnd());
            // GetString may only be called on a string value, so the type is asserted before the
            // value is read.
            ASSERT_TRUE(it->value.IsString());
            const std::string value = it->value.GetString();
            EXPECT_FALSE(value.empty());
            if (isEnglish) {
                // English texts equal their keys, so a lookup that falls back to the key still
                // shows proper English.
                EXPECT_EQ(value, key);
            }
            // A two-line caption stays two lines in every language; a one-line key may
            // break where its words would not fit their button.
            if (std::string(key).find('\n') != std::string::npos) {
                EXPECT_NE(value.find('\n'), std::string::npos);
            }
            // The host's notices put their number where the one "#" stands.
            const auto marks = [](const std::string& t) {
                return std::count(t.begin(), t.end(), '#');
            };
            // Only the number of marks is compared, so a translation may put its "#" anywhere in
            // the sentence.
            EXPECT_EQ(marks(value), marks(key));
        }
    }
}

// The mode selection buttons are two tiles wide and their captions are drawn at size 60: a
// translation that runs past the button's edges is cut off by its neighbour.
// The files are checked against kLanguageKeys only: a text the mode table names must be
// one of them, or no language would ever translate it.
TEST(LanguageFiles, EveryTextTheModeTableNamesIsAKeyOfTheFiles) {
    auto isKey = [](const char* text) {
        // The std::string on the left makes this compare the characters; two plain pointers would
        // compare addresses.
        for (const char* key : kLanguageKeys)
            if (std::string(key) == text) return true;
        return false;
    };
    for (const ModeRules& r : kModeRules) {
        EXPECT_TRUE(isKey(r.introKey)) << r.introKey;
        EXPECT_TRUE(isKey(r.wrongTapKey)) << r.wrongTapKey;
    }
}

TEST(LanguageFiles, ModeCaptionsFitTheirButtons) {
    // Two tiles of 192 points each give 384.
    constexpr float kButtonWidth = 2 * 192;
    eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(QUAVERLY_ASSET_DIR) + "/" + file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        // A file that is missing or does not parse leaves the document null, so it fails here and
        // not in the member lookup.
        ASSERT_TRUE(doc.IsObject());
        for (const char* key : {"Classic", "Arcade", "Time", "Alert", "Classic Pic", "Time Pic"}) {
            SCOPED_TRACE(key);
            auto it = doc.FindMember(key);
            ASSERT_TRUE(it != doc.MemberEnd() && it->value.IsString());
            const eng::Size drawn =
                eng::measureText(it->value.GetString(), "fonts/Marker Felt.ttf", 60);
            // A width of 0 would pass the upper limit without anything having been measured, so it
            // is ruled out first.
            EXPECT_GT(drawn.width, 0);
            EXPECT_LE(drawn.width, kButtonWidth);
        }
    }
}

}  // namespace
