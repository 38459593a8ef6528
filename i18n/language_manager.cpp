#include "i18n/language_manager.h"

#include <rapidjson/document.h>

#include <cstring>
#include <unordered_set>
#include <utility>

#include "engine/device.h"
#include "engine/files.h"
#include "engine/log.h"

LanguageManager* LanguageManager::_instance = nullptr;

namespace {

// One row per language the game ships a file for. The numbers in the log lines are the
// game's own numbering of its languages, not the platform's.
struct LanguageFile {
    const char* code;  // two-letter code of the device-language query
    const char* logLine;
    const char* file;
};

const LanguageFile kLanguageFiles[] = {
    {"en", "LANGUAGE CODE :=4", "English.json"},
    {"zh", "LANGUAGE CODE :=2", "Chinese.json"},
    {"fr", "LANGUAGE CODE :=5", "French.json"},
    {"it", "LANGUAGE CODE :=9", "Italian.json"},
    {"de", "LANGUAGE CODE :=6", "German.json"},
    {"es", "LANGUAGE CODE :=13", "Spanish.json"},
    {"nl", "LANGUAGE CODE :=3", "Dutch.json"},
    {"ru", "LANGUAGE CODE :=12", "Russian.json"},
    {"ko", "LANGUAGE CODE :=14", "Korian.json"},
    {"ja", "LANGUAGE CODE :=10", "Japanese.json"},
    {"hu", "LANGUAGE CODE :=8", "Hungarian.json"},
    {"pt", "LANGUAGE CODE :=11", "Portuguese.json"},
    {"ar", "LANGUAGE CODE :=1", "Arebic.json"},
    // The device query never names Hindi today (it reports such a device as English);
    // the row waits for one that does.
    {"hi", "LANGUAGE CODE :=7", "Hindi.json"},
};

// Languages the device can name but the game has no texts for: English, with a warning.
constexpr const char* kFallbackLines[] = {"LANGUAGE CODE :=15",
                                          "LANGUAGE CODE :=Unknown language. Use english"};
constexpr const char* kFallbackFile = "English.json";

// Writes the chosen language's log lines and returns its file name.
const char* chooseLanguageFile(const std::string& code) {
    for (const LanguageFile& row : kLanguageFiles) {
        if (code == row.code) {
            eng::log("%s", row.logLine);
            return row.file;
        }
    }
    for (const char* line : kFallbackLines) eng::log("%s", line);
    return kFallbackFile;
}

}  // namespace

LanguageManager::LanguageManager() {
    const char* file = chooseLanguageFile(eng::Device::currentLanguageCode());
    // A missing file (or one too large to be a language file) reaches the parser as empty
    // text and fails like a broken one. Iterative parsing: no nesting in the file, however
    // deep, can exhaust the stack.
    const std::string text = eng::FileUtils::instance().readText(file).value_or(std::string());
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        eng::log("Language file parsing error!");
        return;  // an empty table: every lookup gives its key
    }
    // A member that is not text shows its key; say so once, for the whole file. A key
    // named twice counts by its first member, as a lookup in the document did.
    int notText = 0;
    const char* first = nullptr;
    std::unordered_set<std::string> seen;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        const bool isText = it->value.IsString();
        if (!isText) {
            if (!first) first = it->name.GetString();
            ++notText;
        }
        std::string key(it->name.GetString(), it->name.GetStringLength());
        if (seen.insert(key).second && isText)
            texts.emplace(std::move(key),
                          std::string(it->value.GetString(), it->value.GetStringLength()));
    }
    if (notText > 0)
        eng::log("LANGUAGE: %s: %d member(s) not text (first: '%s'); their keys are shown instead",
                 file, notText, first);
}

LanguageManager* LanguageManager::getInstance() {
    if (!_instance) _instance = new LanguageManager();
    return _instance;
}

std::string LanguageManager::getStringForKey(std::string key) {
    auto it = texts.find(key);
    return it != texts.end() ? it->second : key;
}

std::string LanguageManager::getString(std::string key) {
    return getInstance()->getStringForKey(std::move(key));
}

void LanguageManager::resetForTests() {
    delete _instance;
    _instance = nullptr;
}
