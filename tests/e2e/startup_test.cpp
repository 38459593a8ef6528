// Command-line options and where the start-up looks for the store and the assets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "runner/bootstrap.h"
#include "runner/options.h"

namespace {

// Builds an argv like the one main gets: the program name sits at index 0, which parseOptions
// skips, and the array ends in a null that the count leaves out.
std::optional<Options> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quaverly");
    std::vector<char*> argv;
    // The pointers refer into args, so args must not grow after this; the insert has to come
    // first.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(args.size()), argv.data());
}

TEST(Options, ParsesEveryOptionInBothSpellings) {
    // Includes the edges that must still pass: the largest seed, a capital X, and a list whose
    // empty pieces must not turn into names.
    auto o = parse({"--headless", "--seed", "18446744073709551615", "--language=ko", "--store",
                    "/tmp/s.json", "--assets=a", "--window", "384X512", "--host-lacks",
                    "showFullAd,,shareApp,", "--script=cmds.jsonl"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->seed, 18446744073709551615ULL);
    EXPECT_EQ(o->language, "ko");
    EXPECT_EQ(o->storePath, "/tmp/s.json");
    EXPECT_EQ(o->assetsDir, "a");
    EXPECT_EQ(o->windowWidth, 384);
    EXPECT_EQ(o->windowHeight, 512);
    EXPECT_EQ(o->hostLacks, (std::vector<std::string>{"showFullAd", "shareApp"}));
    EXPECT_EQ(o->scriptFile, "cmds.jsonl");

    auto d = parse({"--demo", "out"});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->demoDir, "out");
    EXPECT_FALSE(d->headless);
    // No seed stays different from seed 0, which is a legal value.
    EXPECT_FALSE(d->seed);
    EXPECT_EQ(d->windowWidth, 768);
    EXPECT_EQ(d->windowHeight, 1024);
    EXPECT_TRUE(parse({"-h"})->help);
}

TEST(Options, RefusesBadOnes) {
    // 18446744073709551616 is one too many for 64 bits, 8193 is one over the largest side, and
    // 0x100 is a width of 0, not a hexadecimal number. The last row has two options that are
    // correct alone and clash together.
    const std::vector<std::vector<std::string>> cases = {
        {"--seed", "-1"},
        {"--seed", "18446744073709551616"},
        {"--seed", "12a"},
        {"--seed", ""},
        {"--window", "0x100"},
        {"--window", "8193x10"},
        {"--window", "100"},
        {"--window", "x100"},
        {"--window", "10x-5"},
        {"--language", ""},
        {"--store"},
        {"--demo="},
        {"--headless=1"},
        {"--bogus"},
        {"stray"},
        {"--headless", "--demo", "d"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_FALSE(parse(args));
    }
}

// The environment belongs to the whole process, so both variables are put back after each test,
// even when an assertion failed.
class StorePath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // The value is copied, as a later setenv may make the pointer from getenv invalid.
            // nullopt marks a variable that was not set, which is not the same as an empty one.
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // A null value removes the variable, so a case can tell unset from empty.
    static void set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StorePath, OptionThenXdgThenHome) {
    struct Case {
        const char* what;
        const char* option;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // The order is the option, XDG_DATA_HOME, HOME, then a bare file name. An XDG value counts
    // only when it is an absolute path.
    const Case cases[] = {
        {"the option wins", "rel/s.json", "/x", "/h", "rel/s.json"},
        {"XDG data home", "", "/x", "/h", "/x/quaverly/settings.json"},
        {"a relative XDG data home is ignored", "", "x", "/h",
         "/h/.local/share/quaverly/settings.json"},
        {"an empty XDG data home is ignored", "", "", "/h",
         "/h/.local/share/quaverly/settings.json"},
        {"no home at all", "", nullptr, nullptr, "quaverly-settings.json"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        set("XDG_DATA_HOME", tc.xdg);
        set("HOME", tc.home);
        Options o;
        o.storePath = tc.option;
        EXPECT_EQ(resolveStorePath(o), tc.expected);
    }
}

TEST(AssetRoot, IsAbsoluteAndPrefersTheOption) {
    Options o;
    o.assetsDir = "some/../assets";
    std::string root = resolveAssetRoot(o);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.front(), '/');
    // Compares the last 7 characters; a shorter root would make substr throw.
    EXPECT_EQ(root.substr(root.size() - 7), "/assets");
    EXPECT_EQ(root.find(".."), std::string::npos);
    o.assetsDir.clear();
    EXPECT_EQ(resolveAssetRoot(o), QUAVERLY_ASSET_DIR);  // the build's folder exists
}

}  // namespace
