/*
 * Checks how a locale string becomes one of the engine's languages, which source of that string
 * wins, and that seeded random numbers repeat. The language tests feed strings to Device directly,
 * then through environment variables and the override. Those settings and the random seed belong
 * to the whole process, so the tests set or clear what they depend on.
 */
#include "engine/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/random.h"

namespace {

using eng::Device;
using eng::Language;

TEST(DeviceTest, CodesAndLocaleStrings) {
    struct Case {
        const char* code;
        Language expected;
    };
    // Region, encoding and modifier after the code are ignored, and so is letter case. Whatever is
    // not a known code gives English: "no" does, although "nb" is Norwegian, and "rus" is not cut
    // down to "ru".
    const Case cases[] = {
        {"en", Language::English},        {"zh", Language::Chinese},
        {"fr", Language::French},         {"it", Language::Italian},
        {"de", Language::German},         {"es", Language::Spanish},
        {"nl", Language::Dutch},          {"ru", Language::Russian},
        {"ko", Language::Korean},         {"ja", Language::Japanese},
        {"hu", Language::Hungarian},      {"pt", Language::Portuguese},
        {"ar", Language::Arabic},         {"nb", Language::Norwegian},
        {"pl", Language::Polish},         {"tr", Language::Turkish},
        {"uk", Language::Ukrainian},      {"ro", Language::Romanian},
        {"bg", Language::Bulgarian},      {"ru_RU.UTF-8", Language::Russian},
        {"ES", Language::Spanish},        {"pt-BR", Language::Portuguese},
        {"de_DE@euro", Language::German}, {"C", Language::English},
        {"POSIX", Language::English},     {"sv", Language::English},
        {"no", Language::English},        {"", Language::English},
        {"rus", Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Device::languageFromCode(c.code), c.expected);
    }
    // Codes map back one to one.
    std::set<std::string> codes;
    // Relies on the values running from 0 to Bulgarian without gaps, 19 in all. A language added
    // after Bulgarian needs a new bound here and a new count below.
    for (int i = 0; i <= static_cast<int>(Language::Bulgarian); ++i) {
        const auto l = static_cast<Language>(i);
        EXPECT_EQ(Device::languageFromCode(Device::codeOf(l)), l);
        codes.insert(Device::codeOf(l));
    }
    EXPECT_EQ(codes.size(), 19u);
}

TEST(DeviceTest, EnvironmentOrderAndOverride) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"ko_KR.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8", "ko"},
        {nullptr, "ru_RU.UTF-8", "fr_FR.UTF-8", "ru"},
        {"", "", "fr_FR.UTF-8", "fr"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "en"},
    };
    auto set = [](const char* name, const char* v) {
        // A null pointer removes the variable, while "" sets it to an empty value. The table has
        // both, and lookup must pass over either to the next variable.
        if (v) {
            setenv(name, v, 1);
        } else {
            unsetenv(name);
        }
    };
    // An override beats the environment, so one left set would hide what the cases test.
    Device::setLanguageOverride("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        EXPECT_EQ(Device::currentLanguageCode(), c.expected);
    }
    // The last case removed all three variables, so LANG alone decides once the override is gone.
    setenv("LANG", "fr_FR.UTF-8", 1);
    Device::setLanguageOverride("ES");
    EXPECT_EQ(Device::currentLanguage(), Language::Spanish);
    Device::setLanguageOverride("");
    EXPECT_EQ(Device::currentLanguage(), Language::French);
    unsetenv("LANG");
}

TEST(RandomTest, SeededDrawsRepeatAndDiffer) {
    auto draw = [](uint64_t seed) {
        eng::seedRandom(seed);
        std::vector<uint32_t> v;
        for (int i = 0; i < 64; ++i) v.push_back(eng::arc4random());
        return v;
    };
    const auto a = draw(7), b = draw(7), c = draw(8);
    // The seed is shared by the process, so fixed numbers would otherwise carry on into later
    // tests.
    eng::unseedRandom();
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // All four low-bit values turn up (the board keeps the lowest two bits).
    std::set<uint32_t> low;
    // x & 3 keeps a value from 0 to 3, for example 6 & 3 = 2. With the seed fixed, the 64 draws
    // are the same on every run.
    for (uint32_t x : a) low.insert(x & 3);
    EXPECT_EQ(low.size(), 4u);
}

}  // namespace
