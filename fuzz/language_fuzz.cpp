// Any bytes as the language file (expanded, see expand.h): the reader must build a table
// (empty when the text is not a JSON object) and every lookup must give a text, the key
// itself when the table has no string for it. The last bytes of the input double as one more key,
// so lookups of odd keys (line feeds, NULs, invalid UTF-8) are tried as well as the game's own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/device.h"
#include "engine/files.h"
#include "engine/log.h"
#include "fuzz/expand.h"
#include "fuzz/scratch.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

std::string& assetDir() {
    static std::string dir;
    return dir;
}

bool parseErrorLogged = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    assetDir() = fuzz::scratchFolder("lang");
    std::atexit([] {
        std::remove((assetDir() + "/English.json").c_str());
        rmdir(assetDir().c_str());
    });
    eng::FileUtils::instance().setAssetRoot(assetDir());
    eng::Device::setLanguageOverride("en");
    eng::setLogSink([](const std::string& line) {
        if (line == "Language file parsing error!") parseErrorLogged = true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::expand(data, size);
    fuzz::writeWhole(assetDir() + "/English.json", text);
    LanguageManager::resetForTests();
    parseErrorLogged = false;
    LanguageManager* table = LanguageManager::getInstance();

    auto check = [&](const std::string& key) {
        const std::string got = table->getStringForKey(key);
        // A table that failed to parse is empty: every key stands for itself.
        if (parseErrorLogged && got != key) __builtin_trap();
        if (LanguageManager::getString(key) != got) __builtin_trap();
    };
    for (const char* key : kLanguageKeys) check(key);
    check(text.substr(text.size() > 24 ? text.size() - 24 : 0));
    return 0;
}
