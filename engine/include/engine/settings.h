// The settings store: typed values under string keys in memory, written to one JSON file
// on flush. A flush writes a temporary file and renames it over the old one, so a crash
// leaves the old content or the new. A corrupt or unreadable file is set aside as
// "<file>.corrupt" and the store starts empty (one log line); a folder that cannot be
// written gets one log line per failing flush and the values stay in memory.
// Writes and flushes are recorded (trace kind "store").
#pragma once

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
    /// Binds the store to path and loads it (creating nothing until the first flush).
    /// The file is created readable and writable by its user only.
    void open(const std::string& path);
    const std::string& path() const { return path_; }

    /// An absent key reads 0; a float reads as its whole part, truncated toward zero.
    int getInteger(const std::string& key) const;
    void setInteger(const std::string& key, int v);
    void setFloat(const std::string& key, float v);
    /// Returns false when the file could not be written (already logged).
    bool flush();

    /// Not recorded: for a settings editor (the automation mode's store_set).
    void setValue(const std::string& key, StoredValue v);
    void remove(const std::string& key);
    const std::map<std::string, StoredValue>& values() const { return values_; }

    /// Parses a store file; nullopt when it is missing, unreadable or malformed.
    static std::optional<std::map<std::string, StoredValue>> readFile(const std::string& path);
    /// The shortest decimal text that reads back as the same 32-bit float.
    static std::string formatFloat(float f);

private:
    SettingsStore() = default;
    std::string path_;
    std::map<std::string, StoredValue> values_;
};

}  // namespace eng
