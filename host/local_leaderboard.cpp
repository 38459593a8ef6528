/*
 * Keeps a short sorted table of scores for each mode in memory and mirrors them to one JSON file
 * guarded by a lock file. open() reads the file if there is one, record() inserts a result and
 * writes the whole file at once, and close() forgets everything without writing. heldBack_ is the
 * shared switch: once it holds a reason, write() refuses until the next open() or close(), while
 * the tables in memory go on working. The lock may be taken as late as the first write, and then
 * the file's rows are merged in before it is replaced.
 */
#include "host/local_leaderboard.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/log.h"

namespace io = eng::io;

namespace {

// Ties keep their order of arrival, so a result that equals an older one goes below it.
bool better(int mode, const LeaderboardEntry& a, const LeaderboardEntry& b) {
    // Strict comparison in both directions, as the sort and the binary search below require; equal
    // scores are better neither way.
    return LocalLeaderboard::lowerIsBetter(mode) ? a.score < b.score : a.score > b.score;
}

bool isDay(const char* s, std::size_t n) {
    // The length is tested first, so the fixed positions read next exist. Only the shape is
    // checked, not whether the month and day are real.
    if (n != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < n; ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

}  // namespace

LocalLeaderboard& LocalLeaderboard::instance() {
    static LocalLeaderboard board;
    return board;
}

std::string LocalLeaderboard::pathBeside(const std::string& storePath) {
    if (storePath.empty()) return "";
    std::string stem = storePath;
    const std::string name = io::nameOf(storePath);
    // Only the last part of the path is searched, so a dot in a folder's name is left alone.
    // "saves/store.json" gives "saves/store.leaderboard.json"; a leading dot starts no extension,
    // so ".store" gives ".store.leaderboard.json".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(stem.size() - (name.size() - dot));
    return stem + ".leaderboard.json";
}

// The day is in UTC, and the preset text stands if the clock cannot be converted, so the result
// passes isDay() when it is read back.
std::string LocalLeaderboard::today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char day[16] = "1970-01-01";
    if (gmtime_r(&now, &utc)) std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

std::string LocalLeaderboard::serialise(const std::vector<LeaderboardEntry> (&tables)[kModes]) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    // A mode without scores is written as an empty array under its number.
    for (int mode = 1; mode <= kModes; ++mode) {
        w.Key(std::to_string(mode).c_str());
        w.StartArray();
        for (const LeaderboardEntry& e : tables[mode - 1]) {
            w.StartObject();
            w.Key("score");
            w.Int64(e.score);
            w.Key("date");
            w.String(e.date.c_str(), static_cast<rapidjson::SizeType>(e.date.size()));
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool LocalLeaderboard::parse(const std::string& text,
                             std::vector<LeaderboardEntry> (&tables)[kModes], std::string& why) {
    rapidjson::Document doc;
    // Iterative: no depth of nesting in the file can exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        why = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
              " at byte " + std::to_string(doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        why = "not a JSON object";
        return false;
    }
    // Rows are gathered here and moved to the caller's tables only at the end, so a file refused
    // halfway leaves them untouched. One bad key or row refuses the whole file; a mode the file
    // leaves out ends up empty.
    std::vector<LeaderboardEntry> read[kModes];
    for (const auto& member : doc.GetObject()) {
        const std::string key(member.name.GetString(), member.name.GetStringLength());
        // A single character is turned into its digit, "3" into 3; a longer or empty key becomes 0
        // and fails the range test.
        const int mode = key.size() == 1 ? key[0] - '0' : 0;
        if (mode < 1 || mode > kModes || !member.value.IsArray()) {
            why = "\"" + key + "\" is not a mode's table";
            return false;
        }
        for (const auto& row : member.value.GetArray()) {
            const bool ok = row.IsObject() && row.HasMember("score") && row["score"].IsInt64() &&
                            row.HasMember("date") && row["date"].IsString() &&
                            isDay(row["date"].GetString(), row["date"].GetStringLength());
            // MemberCount() may only be asked of an object, which ok has established by then. A
            // row with extra members is refused, since rewriting the file would lose them.
            if (!ok || row.MemberCount() != 2) {
                why = "a row of mode " + key + " is not a score with its day";
                return false;
            }
            read[mode - 1].push_back({row["score"].GetInt64(), row["date"].GetString()});
        }
        // Whatever order the file gives, the table is the best ten of it.
        std::vector<LeaderboardEntry>& t = read[mode - 1];
        // Stable, so rows with equal scores keep the file's order, which is their order of
        // arrival.
        std::stable_sort(t.begin(), t.end(),
                         [mode](const auto& a, const auto& b) { return better(mode, a, b); });
        if (t.size() > kKept) t.resize(kKept);
    }
    for (int i = 0; i < kModes; ++i) tables[i] = std::move(read[i]);
    return true;
}

void LocalLeaderboard::open(const std::string& path) {
    // Releases the previous file's lock and empties the tables first, so nothing from one path is
    // written to another. An empty path then means scores in memory only.
    close();
    path_ = path;
    if (path.empty()) return;
    io::protectPath(path);
    io::protectPath(path + ".lock");
    // No lock file beside a store whose player has posted nothing yet: the first result
    // takes the lock, and reads what another run may have written by then.
    struct stat st {};
    // Only a file that is plainly absent takes this way out; lstat does not follow links, so a
    // dangling link still counts as something there.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    if (!takeLock()) return;
    std::string text, why;
    switch (io::readRegularFile(path, kMaxFileBytes, false, text, why)) {
        case io::ReadResult::Missing:
            return;
        case io::ReadResult::Unreadable:
            heldBack_ = why;
            eng::log(
                "LEADERBOARD: %s cannot be read (%s); it is left as it is and this run's "
                "scores are kept in memory",
                path.c_str(), why.c_str());
            return;
        case io::ReadResult::TooLarge:
            why = "larger than a leaderboard may be";
            break;
        case io::ReadResult::Ok:
            if (parse(text, tables_, why)) return;
            break;
    }
    std::string aside, failed;
    // Reached for a file that is too large or does not parse. Once it has been moved away,
    // heldBack_ stays empty and the next result starts a new file; if it cannot be moved, writing
    // stops so that it is not overwritten.
    if (!io::setAside(path, kKeptCorruptCopies, aside, failed)) {
        heldBack_ = "damaged and could not be set aside";
        eng::log(
            "LEADERBOARD: %s is corrupt (%s) and cannot be set aside as %s (%s); it is left "
            "as it is and this run's scores are kept in memory",
            path.c_str(), why.c_str(), aside.c_str(), failed.c_str());
        return;
    }
    eng::log("LEADERBOARD: %s is corrupt (%s); set aside as %s; starting empty", path.c_str(),
             why.c_str(), aside.c_str());
}

bool LocalLeaderboard::takeLock() {
    // True does not always mean locked: a missing folder also gives true, which is why write()
    // asks held() afterwards.
    if (lock_.stillHeld()) return true;
    std::string why;
    switch (lock_.take(path_ + ".lock", why)) {
        case io::FileLock::Result::Held:
#ifndef __EMSCRIPTEN__
            // Done only with the lock held, when no other run that respects it can be in the
            // middle of a write.
            io::removeStaleTemporaries(path_);
#endif
            return true;
        case io::FileLock::Result::NoFolder:
            return true;  // nothing to read yet; the first write makes the folder and locks
        case io::FileLock::Result::InUse:
            heldBack_ = "in use by another process";
            break;
        case io::FileLock::Result::Refused:
            heldBack_ = "cannot be locked (" + why + ")";
            break;
    }
    eng::log("LEADERBOARD: %s is %s; this run's scores are kept in memory", path_.c_str(),
             heldBack_.c_str());
    return false;
}

void LocalLeaderboard::close() {
    lock_.release();
    path_.clear();
    heldBack_.clear();
    for (auto& t : tables_) t.clear();
}

bool LocalLeaderboard::insert(int mode, const LeaderboardEntry& entry) {
    std::vector<LeaderboardEntry>& t = tables_[mode - 1];
    // upper_bound finds the place after any equal scores. In a full table of ten, a result equal
    // to the last gets position 10 and is turned away; a better one pushes the last row out.
    auto at = std::upper_bound(t.begin(), t.end(), entry,
                               [mode](const auto& a, const auto& b) { return better(mode, a, b); });
    if (at - t.begin() >= kKept) return false;
    t.insert(at, entry);
    if (t.size() > kKept) t.resize(kKept);
    return true;
}

// True means the result entered the table, not that it reached the disk. A result that does not
// enter causes no write.
bool LocalLeaderboard::record(int mode, long long score, const std::string& date) {
    if (mode < 1 || mode > kModes || !insert(mode, {score, date})) return false;
    write();
    return true;
}

bool LocalLeaderboard::write() {
    if (path_.empty() || !heldBack_.empty()) return false;
    std::string why;
    // A failure here or in replaceFile() does not set heldBack_, so the next result tries again
    // with the full tables.
    if (!io::makeFolders(io::folderOf(path_), why)) {
        eng::log("LEADERBOARD: cannot write %s (%s); scores kept in memory", path_.c_str(),
                 why.c_str());
        return false;
    }
    if (!lock_.stillHeld()) {
        // A lock that was held and then lost may mean another run has written since, so this run
        // stops writing. A lock never held is taken now, and the file is merged before it is
        // replaced; held() is asked again because takeLock() also accepts a missing folder.
        if (lock_.held()) heldBack_ = "no longer locked by this run";
        if (lock_.held() || !takeLock() || !lock_.held() || !mergeFromFile()) {
            if (heldBack_.empty()) heldBack_ = "cannot be locked";
            eng::log("LEADERBOARD: not writing %s: %s; scores kept in memory", path_.c_str(),
                     heldBack_.c_str());
            return false;
        }
    }
    if (!io::replaceFile(path_, serialise(tables_), 0600, true, why)) {
        eng::log("LEADERBOARD: cannot write %s (%s); scores kept in memory", path_.c_str(),
                 why.c_str());
        return false;
    }
    return true;
}

bool LocalLeaderboard::mergeFromFile() {
    // Locked only now (there was no file, or no folder, when this run opened it): another
    // run may have written a table since, and both runs' results belong in it.
    std::string text, why;
    std::vector<LeaderboardEntry> disk[kModes];
    switch (io::readRegularFile(path_, kMaxFileBytes, false, text, why)) {
        case io::ReadResult::Missing:
            return true;
        case io::ReadResult::Ok:
            if (parse(text, disk, why)) break;
            [[fallthrough]];
        default:
            // Unlike in open(), a damaged file is not set aside here: it stays as it is and this
            // run stops writing.
            heldBack_ = "not a leaderboard this run can add to (" + why + ")";
            return false;
    }
    for (int mode = 1; mode <= kModes; ++mode) {
        // The file's rows go in first and ours are inserted after them, so on a tie the file's row
        // stands higher. Where higher is better, 50 and 40 on disk with our 50 and 45 give 50
        // (disk), 50 (ours), 45, 40.
        std::vector<LeaderboardEntry> ours = std::move(tables_[mode - 1]);
        tables_[mode - 1] = std::move(disk[mode - 1]);
        for (const LeaderboardEntry& e : ours) insert(mode, e);
    }
    return true;
}

const std::vector<LeaderboardEntry>& LocalLeaderboard::table(int mode) const {
    // An unknown mode gets a shared empty table, so the returned reference is valid either way. A
    // real table changes under its reader with the next record(), open() or close().
    static const std::vector<LeaderboardEntry> kNone;
    return mode >= 1 && mode <= kModes ? tables_[mode - 1] : kNone;
}
