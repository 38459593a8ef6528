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
//   the process) is that process's to write, and so is one whose lock cannot be had at all
//   (a lock file that cannot be opened or locked): without the lock nothing is written;
// - entries the store does not understand (another shape, unknown keys, a key holding a
//   NUL) are carried through every flush as they were, and a JSON object none of whose
//   entries is a stored value (some other program's file) is set aside, never replaced.
// A lock taken late (the folder was not there yet, or the lock file was taken away while
// the game ran) reads the file again before the first write. In each of the last three cases the
// values live in memory only and no flush writes anything (one log line each). A folder that cannot
// be written gets one log line per failing flush and the values stay in memory. Writes and flushes
// are recorded (trace kind "store").
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "engine/file_io.h"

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
    /// The value as it is stored, not its whole part: an absent key reads 0, an integer
    /// reads as itself.
    float getFloat(const std::string& key) const;
    /// Whether the key is in the store at all, as a value or as an entry it carries
    /// without understanding it.
    bool has(const std::string& key) const;
    void setInteger(const std::string& key, int v);
    /// A value that is not finite is not stored (one log line): the file could not hold it.
    void setFloat(const std::string& key, float v);
    /// Returns false when the file could not be written (already logged).
    bool flush();
    /// From now until writeDeferred(), a flush is recorded but its write waits: the window
    /// keeps a first launch's six writes, each made safe on the disk, off the way to its
    /// first picture. A deferred flush returns true.
    void deferWrites();
    /// Writes once what the flushes since deferWrites() asked for, if any, and flushes
    /// write at once again. Returns false when that write failed (logged). close() and
    /// open() write what is pending too (the deferral goes on), so nothing flushed is lost.
    bool writeDeferred();

    /// Not recorded: for a settings editor (the automation mode's store_set). False (and
    /// nothing stored) for a float that is not finite or a key holding a NUL.
    bool setValue(const std::string& key, StoredValue v);
    void remove(const std::string& key);
    const std::map<std::string, StoredValue>& values() const { return values_; }

    /// Parses a store file; nullopt when it is missing, unreadable or malformed. Entries
    /// it does not understand are left out.
    static std::optional<std::map<std::string, StoredValue>> readFile(const std::string& path);
    /// The store file's text for these values, and for entries carried as they were read
    /// (key to JSON text).
    static std::string serialise(const std::map<std::string, StoredValue>& values,
                                 const std::map<std::string, std::string>& carried = {});
    /// The shortest decimal text that reads back as the same 32-bit float.
    static std::string formatFloat(float f);

    /// The largest store file read or written: far beyond what the game keeps.
    static constexpr std::size_t kMaxFileBytes = 1u << 20;
    /// Damaged stores set aside and kept, the newest first.
    static constexpr int kKeptCorruptCopies = 5;

private:
    enum class Lock { Held, NoFolder, Refused };
    SettingsStore() = default;
    Lock takeLock();
    bool rereadAfterLateLock();
    void setAside(const std::string& why);
    void put(const std::string& key, const StoredValue& v);
    void noteWrite(const std::string& key);
    std::string path_;
    std::map<std::string, StoredValue> values_;
    // Entries read and not understood: key to their JSON text, written back as they were.
    std::map<std::string, std::string> carried_;
    // Keys written since the file was read, and whether the key was there before.
    std::map<std::string, bool> written_;
    std::string heldBack_;
    io::FileLock lock_;
    bool lockInUse_ = false;  // the last refusal was another process's lock
    bool deferring_ = false;
    bool flushDeferred_ = false;  // a flush came while deferring
    bool write();
    bool writePending();
};

}  // namespace eng
