// libFuzzer entry point for the command reader: any bytes (expanded, see fuzz/expand.h) as
// one line, through the same parse-and-validate function the headless mode uses, with no
// game behind it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "runner/automation_command.h"
#include "fuzz/expand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line = fuzz::expand(data, size);
    auto parsed = automation::parseCommand(line);
    if (auto* c = std::get_if<automation::Command>(&parsed)) {
        // What the reader promises the session: limits hold for every accepted command.
        if (c->frames < 0 || c->frames > automation::kMaxFrames) __builtin_trap();
        if (c->key.size() > automation::kMaxKeyBytes) __builtin_trap();
        if (c->path.size() > automation::kMaxPathBytes) __builtin_trap();
    } else if (std::get<automation::CommandError>(parsed).message.empty()) {
        __builtin_trap();
    }
    return 0;
}
