// Any bytes as the settings-store file (expanded, see expand.h). Reading must never crash;
// a file that reads must survive a round trip: opened, flushed and read again it holds the
// same keys, types and values (floats to the bit, through the shortest-text writer), and
// the flushed file is never one the reader refuses.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/log.h"
#include "engine/settings.h"
#include "fuzz/expand.h"
#include "fuzz/scratch.h"

namespace {

std::string& storePath() {
    static std::string path;
    return path;
}

bool sameValues(const std::map<std::string, eng::StoredValue>& a,
                const std::map<std::string, eng::StoredValue>& b) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.type != ib->second.type) return false;
        if (ia->second.type == eng::StoredValue::Type::Int) {
            if (ia->second.i != ib->second.i) return false;
        } else if (std::memcmp(&ia->second.f, &ib->second.f, sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

std::string& lastLog() {
    static std::string line;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::string dir = fuzz::scratchFolder("store");
    storePath() = dir + "/settings.json";
    std::atexit([] {
        fuzz::removeCorruptCopies(storePath());
        for (const char* suffix : {"", ".lock"}) std::remove((storePath() + suffix).c_str());
        rmdir(dir.c_str());
    });
    eng::setLogSink([](const std::string& line) { lastLog() = line; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = storePath();
    fuzz::removeCorruptCopies(path);
    fuzz::writeWhole(path, fuzz::expand(data, size));
    const auto first = eng::SettingsStore::readFile(path);

    eng::SettingsStore& store = eng::SettingsStore::instance();
    store.open(path);
    if (!first) {
        // Refused by the reader, so the store starts empty.
        if (!store.values().empty()) __builtin_trap();
        return 0;
    }
    if (!sameValues(*first, store.values())) __builtin_trap();
    // Our own folder: a failure here is the machine's, or a file of entries carried as they
    // were that would grow past what a store may hold once laid out (refused, and said so).
    if (!store.flush()) {
        if (lastLog().find("more than a store may hold") != std::string::npos) return 0;
        std::abort();
    }
    const auto again = eng::SettingsStore::readFile(path);
    if (!again || !sameValues(*first, *again)) __builtin_trap();
    return 0;
}
