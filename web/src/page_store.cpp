// The game's side of the page's saved settings (web/src/store.js): its notices in the
// player's language, and store_set's answer while the flushes are not saved. The browser
// saves after the flush has answered, so a store_set learns of a refusal from the save
// before it (the next flush tries again).
#include "web/src/page_store.h"

#include <emscripten.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "i18n/language_keys.h"
#include "i18n/language_manager.h"
#include "runner/automation_command.h"

namespace {

// Why the flushes are not saved (web/src/store.js); none while they are.
EM_JS(char*, js_save_failure, (), {
    var failure = Module.quaverlySaveFailure ? Module.quaverlySaveFailure() : null;
    if (!failure) return 0;
    var size = lengthBytesUTF8(failure) + 1;
    var text = _malloc(size);
    stringToUTF8(failure, text, size);
    return text;
});

std::string saveFailure() {
    char* text = js_save_failure();
    if (!text) return {};
    std::string failure = *text ? text : "refused";
    std::free(text);
    return failure;
}

}  // namespace

std::string pageStoreAnswer(const char* line, std::string answer) {
    if (answer.rfind(R"({"ok":true)", 0) != 0) return answer;
    const automation::ParsedCommand parsed = automation::parseCommand(line ? line : "");
    const auto* c = std::get_if<automation::Command>(&parsed);
    if (!c || c->cmd != automation::Cmd::StoreSet) return answer;
    const std::string failure = saveFailure();
    if (failure.empty()) return answer;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("ok");
    w.Bool(false);
    w.Key("error");
    const std::string error = "the settings are not saved in the browser's storage (" + failure +
                              "); the running game sees the new value";
    w.String(error.c_str(), static_cast<rapidjson::SizeType>(error.size()));
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

extern "C" {

/// The notice for kind (1: the saved settings could not be read, 2: the browser keeps
/// nothing, 3: a save was refused), in the player's language; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* quaverly_store_notice(int kind) {
    static std::string text;
    const char* key = kind == 1   ? textkey::kScoresNotRead
                      : kind == 2 ? textkey::kScoresNotKept
                      : kind == 3 ? textkey::kScoresNotSaved
                                  : nullptr;
    text = key ? LanguageManager::getString(key) : std::string();
    return text.c_str();
}

}  // extern "C"
