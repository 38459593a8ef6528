// The settings store: typed values under string keys in memory, written to one JSON file
// on flush. A flush writes a new temporary file beside the store and renames it over the
// old one, so a crash leaves the old content or the new.
//
// Nothing the player has is given up for a file that merely cannot be read:
// - a store whose content is damaged (not JSON, not an object, too large) is set aside as
//   "<file>.corrupt-<UTC time>", never over an earlier copy (the newest few are kept), and
//   the store starts empty; when it cannot be set aside it stays where it is;
// - a store that is there but cannot be read (no permission, no file descriptor left, a
//   read error, or something that is not a regular file: a folder, FIFO, device, socket or
//   link) is left as it is;
// - a store another process has open (an advisory lock on "<file>.lock" for the life of
//   the process) is that process's to write.
// In each of the last three cases the values live in memory only and no flush writes
// anything (one log line each). A folder that cannot be written gets one log line per
// failing flush and the values stay in memory. Writes and flushes are recorded (trace kind
// "store").
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace eng {

struct StoredValue {
    enum class Type { Int, Float } type = Type::Int;
    int i = 0;
    float f = 0;
};

class SettingsStore {
public:
    static SettingsStore& instance();
    /// Binds the store to path and loads it (creating nothing until the first flush but
    /// the lock file, when the folder is there). The file and the folders the store makes
    /// are readable and writable by their user only.
    void open(const std::string& path);
    /// Lets go of the file and its lock; the values stay readable, nothing more is written.
    void close();
    const std::string& path() const { return path_; }
    /// Why flushes write nothing ("" when they write): the file could not be read or set
    /// aside, or another process has the store.
    const std::string& heldBack() const { return heldBack_; }

    /// An absent key reads 0; a float reads as its whole part, truncated toward zero.
    int getInteger(const std::string& key) const;
    void setInteger(const std::string& key, int v);
    /// A value that is not finite is not stored (one log line): the file could not hold it.
    void setFloat(const std::string& key, float v);
    /// Returns false when the file could not be written (already logged).
    bool flush();

    /// Not recorded: for a settings editor (the automation mode's store_set). False (and
    /// nothing stored) for a float that is not finite.
    bool setValue(const std::string& key, StoredValue v);
    void remove(const std::string& key);
    const std::map<std::string, StoredValue>& values() const { return values_; }

    /// Parses a store file; nullopt when it is missing, unreadable or malformed.
    static std::optional<std::map<std::string, StoredValue>> readFile(const std::string& path);
    /// The shortest decimal text that reads back as the same 32-bit float.
    static std::string formatFloat(float f);

    /// The largest store file read or written: far beyond what the game keeps.
    static constexpr std::size_t kMaxFileBytes = 1u << 20;
    /// Damaged stores set aside and kept, the newest first.
    static constexpr int kKeptCorruptCopies = 5;

private:
    SettingsStore() = default;
    bool takeLock();
    void setAside(const std::string& why);
    std::string path_;
    std::map<std::string, StoredValue> values_;
    std::string heldBack_;
    int lockFd_ = -1;
    bool lockTried_ = false;
};

/// Whether d is a number that rounds to a finite 32-bit float: FLT_MAX and everything
/// nearer to it than to 2^128, whatever the sign.
inline bool roundsToFloat(double d) {
    // 2^128 - 2^103, halfway between FLT_MAX and 2^128: a tie rounds to the even 2^128.
    constexpr double kHalfwayPastMax = 340282356779733661637539395458142568448.0;
    return std::isfinite(d) && std::fabs(d) < kHalfwayPastMax;
}

}  // namespace eng
