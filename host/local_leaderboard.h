// The leaderboard a computer keeps for itself where no host activity posts the scores: the
// best ten results of each mode with the day each was made, kept in a file beside the
// settings store with the store's own care (a lock held by one process, a temporary file
// renamed into place, a damaged file set aside and the table started afresh). A file that
// cannot be read or locked leaves the table in memory for this run; the settings store is
// never touched.
#pragma once

#include <string>
#include <vector>

#include "engine/file_io.h"

struct LeaderboardEntry {
    long long score = 0;
    std::string date;  ///< the UTC day it was made, "YYYY-MM-DD"
    bool operator==(const LeaderboardEntry& o) const { return score == o.score && date == o.date; }
};

class LocalLeaderboard {
public:
    /// Modes by the number the host is given when one starts (1 Classic, 2 Arcade, 3 Time,
    /// 4 Alert, 5 Classic picture).
    static constexpr int kModes = 5;
    static constexpr int kKept = 10;
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr int kKeptCorruptCopies = 5;

    static LocalLeaderboard& instance();

    /// Where the leaderboard of the settings store at storePath lives: beside it, named
    /// after it ("settings.json" keeps "settings.leaderboard.json"). "" for "".
    static std::string pathBeside(const std::string& storePath);
    /// The two time trials keep their lowest times first; the others their highest scores.
    static bool lowerIsBetter(int mode) { return mode == 1 || mode == 5; }
    /// Today's UTC day, "YYYY-MM-DD".
    static std::string today();

    /// Binds the table to path and reads it; "" keeps it in memory only.
    void open(const std::string& path);
    void close();
    const std::string& path() const { return path_; }

    /// Adds a result of a mode (1..5) made on date; it stays when it is among the best ten
    /// (an equal result made earlier stays above it). Written to the file at once. False
    /// when the mode is none of the five or the result did not make the ten.
    bool record(int mode, long long score, const std::string& date);
    /// A mode's table, best first; empty for a mode that is none of the five.
    const std::vector<LeaderboardEntry>& table(int mode) const;

    /// The file's text for these tables, and the tables a text holds (false when it is not
    /// a leaderboard's).
    static std::string serialise(const std::vector<LeaderboardEntry> (&tables)[kModes]);
    static bool parse(const std::string& text, std::vector<LeaderboardEntry> (&tables)[kModes],
                      std::string& why);

private:
    bool insert(int mode, const LeaderboardEntry& entry);
    bool write();
    bool takeLock();
    bool mergeFromFile();

    std::string path_;
    std::string heldBack_;  // why nothing is written ("" when it is)
    eng::io::FileLock lock_;
    std::vector<LeaderboardEntry> tables_[kModes];
};
