// The texts of the device's language, looked up by their English wording. The table is read
// once per process from one JSON asset chosen by the device language, on the first lookup.
#pragma once

#include <string>
#include <unordered_map>

class LanguageManager {
public:
    /// The one instance, built (language chosen, file read and parsed) on the first call.
    static LanguageManager* getInstance();
    /// The text for key, matched byte for byte. A key that is absent, not a string, or
    /// looked up in an empty table gives the key itself, so a label still shows words.
    std::string getStringForKey(std::string key);
    /// getInstance()->getStringForKey(key).
    static std::string getString(std::string key);

    /// Forgets the instance so that the next lookup reads the language file again. Tests only.
    static void resetForTests();

private:
    LanguageManager();

    static LanguageManager* _instance;
    /// The file's text members by key; a key whose first member is not text is left out.
    std::unordered_map<std::string, std::string> texts;
};
