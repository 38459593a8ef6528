// The device language from an override or the POSIX locale variables.
#include "engine/device.h"

#include <cctype>
#include <cstdlib>

namespace eng {
namespace {

struct LanguageCode {
    Language language;
    const char* code;
};

constexpr LanguageCode kCodes[] = {
    {Language::English, "en"},   {Language::Chinese, "zh"},   {Language::French, "fr"},
    {Language::Italian, "it"},   {Language::German, "de"},    {Language::Spanish, "es"},
    {Language::Dutch, "nl"},     {Language::Russian, "ru"},   {Language::Korean, "ko"},
    {Language::Japanese, "ja"},  {Language::Hungarian, "hu"}, {Language::Portuguese, "pt"},
    {Language::Arabic, "ar"},    {Language::Norwegian, "nb"}, {Language::Polish, "pl"},
    {Language::Turkish, "tr"},   {Language::Ukrainian, "uk"}, {Language::Romanian, "ro"},
    {Language::Bulgarian, "bg"},
};

std::string& languageOverride() {
    static std::string s;
    return s;
}

// The first set, non-empty variable wins, as the C library decides the message locale.
std::string environmentLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "";
}

}  // namespace

Language Device::languageFromCode(const std::string& code) {
    // "ru_RU.UTF-8", "pt-BR", "de@euro": the language is what comes before the first
    // separator.
    std::string lang;
    for (char ch : code) {
        if (ch == '_' || ch == '-' || ch == '.' || ch == '@') break;
        lang += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (const LanguageCode& lc : kCodes) {
        if (lang == lc.code) return lc.language;
    }
    return Language::English;
}

const char* Device::codeOf(Language l) {
    for (const LanguageCode& lc : kCodes) {
        if (lc.language == l) return lc.code;
    }
    return "en";
}

Language Device::currentLanguage() {
    const std::string& o = languageOverride();
    return languageFromCode(o.empty() ? environmentLocale() : o);
}

std::string Device::currentLanguageCode() { return codeOf(currentLanguage()); }

void Device::setLanguageOverride(const std::string& code) { languageOverride() = code; }

}  // namespace eng
