// Any bytes as the local leaderboard's file (expanded, see expand.h). Opening it must never
// crash, and the table it leaves must be what the reader makes of the text: a text it
// refuses is set aside and the table starts empty. What is read is a table the game could
// have written (at most ten rows a mode, best first, every date a day), writes back to a
// text that reads as the same rows, and a result recorded on it survives a reopen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/log.h"
#include "fuzz/expand.h"
#include "fuzz/scratch.h"
#include "host/local_leaderboard.h"

namespace {

using Tables = std::vector<LeaderboardEntry>[LocalLeaderboard::kModes];

std::string& boardPath() {
    static std::string path;
    return path;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

// A table the game itself could have kept: no more than ten rows, none better than the one
// above it, every date a day.
bool wellFormed(int mode, const std::vector<LeaderboardEntry>& t) {
    if (t.size() > static_cast<std::size_t>(LocalLeaderboard::kKept)) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!isDay(t[i].date)) return false;
        if (i > 0 && (LocalLeaderboard::lowerIsBetter(mode) ? t[i].score < t[i - 1].score
                                                            : t[i].score > t[i - 1].score))
            return false;
    }
    return true;
}

bool boardHolds(const Tables& expected) {
    for (int mode = 1; mode <= LocalLeaderboard::kModes; ++mode)
        if (LocalLeaderboard::instance().table(mode) != expected[mode - 1]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const std::string dir = fuzz::scratchFolder("board");
    boardPath() = dir + "/settings.leaderboard.json";
    // Made before the handler is registered, so that it is still there when the handler runs.
    LocalLeaderboard::instance();
    std::atexit([] {
        LocalLeaderboard::instance().close();
        fuzz::removeCorruptCopies(boardPath());
        for (const char* suffix : {"", ".lock"}) std::remove((boardPath() + suffix).c_str());
        rmdir(dir.c_str());
    });
    eng::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = boardPath();
    LocalLeaderboard& board = LocalLeaderboard::instance();
    board.close();
    fuzz::removeCorruptCopies(path);
    const std::string text = fuzz::expand(data, size);
    fuzz::writeWhole(path, text);

    Tables read;
    std::string why;
    const bool fits = text.size() <= LocalLeaderboard::kMaxFileBytes;
    const bool readable = fits && LocalLeaderboard::parse(text, read, why);
    // A text is refused with its reason, and only then given one (the log line names it).
    if (fits && readable != why.empty()) __builtin_trap();

    board.open(path);
    if (readable) {
        for (int mode = 1; mode <= LocalLeaderboard::kModes; ++mode)
            if (!wellFormed(mode, read[mode - 1])) __builtin_trap();
        if (!boardHolds(read)) __builtin_trap();
        // Written back, the rows read again as they were, and write as the same text.
        const std::string written = LocalLeaderboard::serialise(read);
        Tables again;
        std::string againWhy;
        if (!LocalLeaderboard::parse(written, again, againWhy)) __builtin_trap();
        for (int i = 0; i < LocalLeaderboard::kModes; ++i)
            if (again[i] != read[i]) __builtin_trap();
        if (LocalLeaderboard::serialise(again) != written) __builtin_trap();
        if (written.size() > LocalLeaderboard::kMaxFileBytes) __builtin_trap();
    } else {
        // Refused: set aside (our own folder, so that cannot fail), the table empty.
        const Tables none;
        if (exists(path) || !boardHolds(none)) __builtin_trap();
    }

    // A result recorded on what was read reaches the file: a fresh open finds the same rows.
    const int mode = 1 + static_cast<int>(size % LocalLeaderboard::kModes);
    const long long score = size > 0 ? static_cast<long long>(data[0]) - 128 : 0;
    board.record(mode, score, "2026-12-31");
    Tables kept;
    for (int i = 0; i < LocalLeaderboard::kModes; ++i) kept[i] = board.table(i + 1);
    if (!wellFormed(mode, kept[mode - 1])) __builtin_trap();
    board.close();
    board.open(path);
    if (!boardHolds(kept)) __builtin_trap();
    return 0;
}
