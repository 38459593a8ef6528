// The device-language query. It knows nineteen two-letter codes; anything else, the
// environment's locale included, is reported as English.
#pragma once

#include <string>

namespace eng {

enum class Language {
    English,
    Chinese,
    French,
    Italian,
    German,
    Spanish,
    Dutch,
    Russian,
    Korean,
    Japanese,
    Hungarian,
    Portuguese,
    Arabic,
    Norwegian,
    Polish,
    Turkish,
    Ukrainian,
    Romanian,
    Bulgarian
};

class Device {
public:
    /// From the override if set, else LC_ALL, LC_MESSAGES, LANG ("ru_RU.UTF-8" -> ru).
    static Language currentLanguage();
    /// The two-letter code of currentLanguage() ("en" for anything unknown).
    static std::string currentLanguageCode();
    /// Overrides the environment ("" clears it). Codes are matched case-insensitively.
    static void setLanguageOverride(const std::string& code);
    /// Language for a code or locale string; English when unknown.
    static Language languageFromCode(const std::string& code);
    static const char* codeOf(Language l);
};

}  // namespace eng
