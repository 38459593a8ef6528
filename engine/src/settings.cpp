// The settings store and its JSON file, its lock, and the damaged copies it sets aside.
#include "engine/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/file_io.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace eng {

namespace {

// One entry {"type": "int"|"float", "value": N}; false when it has another shape.
bool parseEntry(const rapidjson::Value& v, StoredValue& out) {
    if (!v.IsObject()) return false;
    auto type = v.FindMember("type");
    auto value = v.FindMember("value");
    if (type == v.MemberEnd() || value == v.MemberEnd() || !type->value.IsString()) return false;
    const std::string t = type->value.GetString();
    if (t == "int") {
        if (!value->value.IsInt()) return false;
        out.type = StoredValue::Type::Int;
        out.i = value->value.GetInt();
        return true;
    }
    if (t == "float") {
        if (!value->value.IsNumber()) return false;
        const double d = value->value.GetDouble();
        if (!roundsToFloat(d)) return false;
        out.type = StoredValue::Type::Float;
        out.f = static_cast<float>(d);
        return true;
    }
    return false;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (ch < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

std::string serialise(const std::map<std::string, StoredValue>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, v] : values) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += quoted(key);
        if (v.type == StoredValue::Type::Int) {
            out += ": {\"type\": \"int\", \"value\": " + std::to_string(v.i) + "}";
        } else {
            out += ": {\"type\": \"float\", \"value\": " + SettingsStore::formatFloat(v.f) + "}";
        }
    }
    out += first ? "}\n" : "\n}\n";
    return out;
}

enum class Load {
    Ok,
    Missing,
    Unreadable,  // something is there that cannot be read: left alone
    Corrupt,     // read, and not a store: set aside
};

Load load(const std::string& path, std::map<std::string, StoredValue>& out, bool logEntries,
          std::string& why) {
    std::string text;
    switch (io::readRegularFile(path, SettingsStore::kMaxFileBytes, false, text, why)) {
        case io::ReadResult::Missing:
            return Load::Missing;
        case io::ReadResult::Unreadable:
            return Load::Unreadable;
        case io::ReadResult::TooLarge:
            return Load::Corrupt;
        case io::ReadResult::Ok:
            break;
    }
    rapidjson::Document doc;
    // Iterative: no depth of nesting in the file can exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        why = "not JSON at byte " + std::to_string(doc.GetErrorOffset()) + ": " +
              rapidjson::GetParseError_En(doc.GetParseError());
        return Load::Corrupt;
    }
    if (!doc.IsObject()) {
        why = "not a JSON object";
        return Load::Corrupt;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        StoredValue v;
        if (parseEntry(it->value, v)) {
            out[it->name.GetString()] = v;
        } else if (logEntries) {
            log("STORE: skipping entry '%s' of %s: not {\"type\": \"int\"|\"float\", \"value\": N}",
                it->name.GetString(), path.c_str());
        }
    }
    return Load::Ok;
}

// "20240131T235959Z": names of one store sort by the time they were set aside.
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Renames from to to unless something is at to already (errno EEXIST then).
bool renameNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Without the system's help the check and the rename are two steps; nothing else
    // writes into the store's folder while the store is ours.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A set-aside copy of the store: "<name>.corrupt-<stamp>", or "<name>.corrupt-<stamp>-<n>"
// (n from 2) for later ones of the same second.
struct CorruptCopy {
    std::string path, stamp;
    long n;
};

// The set-aside copies of the store at path, oldest first.
std::vector<CorruptCopy> corruptCopies(const std::string& path) {
    const std::string prefix = io::nameOf(path) + ".corrupt-";
    std::vector<CorruptCopy> copies;
    const std::string dir = io::folderOf(path);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = name.substr(prefix.size());
            if (rest.size() < 16 || (rest.size() > 16 && rest[16] != '-')) continue;
            struct stat st {};
            const std::string full = dir + "/" + name;
            if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            copies.push_back(
                {full, rest.substr(0, 16), rest.size() > 16 ? std::atol(rest.c_str() + 17) : 1});
        }
        ::closedir(d);
    }
    std::sort(copies.begin(), copies.end(), [](const CorruptCopy& a, const CorruptCopy& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n;
    });
    return copies;
}

#ifndef __EMSCRIPTEN__
// Temporary files of flushes that never finished (the process died mid-write). Only the
// holder of the lock may clear them; a page has no such lock file (one tab writes, by its
// Web Lock), so it has no use for this.
void removeStaleTemporaries(const std::string& path) {
    const std::string prefix = io::nameOf(path) + ".tmp";
    const std::string dir = io::folderOf(path);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == prefix || (name.size() == prefix.size() + 7 &&
                               name.compare(0, prefix.size() + 1, prefix + "-") == 0))
            stale.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& p : stale) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(p.c_str());
    }
}
#endif

}  // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore s;
    return s;
}

void SettingsStore::open(const std::string& path) {
    close();
    path_ = path;
    values_.clear();
    heldBack_.clear();
    lockTried_ = false;
    if (path.empty()) return;
    io::protectPath(path);
    io::protectPath(path + ".lock");
    // Not even a lock file goes beside something that is not a store file (a device, say).
    struct stat st {};
    const bool present = ::lstat(path.c_str(), &st) == 0;
    // Another process's store is still read: this one plays with the player's values.
    const bool ours = (present && !S_ISREG(st.st_mode)) || takeLock();
    std::string why;
    switch (load(path, values_, true, why)) {
        case Load::Ok:
        case Load::Missing:
            return;
        case Load::Unreadable:
            values_.clear();
            if (!ours) return;
            heldBack_ = path + " could not be read (" + why + ")";
            log("STORE: %s cannot be read (%s); it is left as it is and nothing is written over "
                "it: values are kept in memory",
                path.c_str(), why.c_str());
            return;
        case Load::Corrupt:
            values_.clear();
            if (ours) setAside(why);  // else it is the other process's to set aside
            return;
    }
}

void SettingsStore::setAside(const std::string& why) {
    const std::string stamp = utcStamp();
    const std::string base = path_ + ".corrupt-" + stamp;
    // After the newest copy of this second, so the newest always sorts last.
    long n = 1;
    for (const CorruptCopy& c : corruptCopies(path_))
        if (c.stamp == stamp) n = std::max(n, c.n + 1);
    std::string aside;
    int err = 0;
    for (int tries = 0; tries < 1000; ++tries, ++n) {
        aside = n > 1 ? base + "-" + std::to_string(n) : base;
        err = renameNoReplace(path_, aside) ? 0 : errno;
        if (err != EEXIST) break;
    }
    if (err != 0) {
        heldBack_ = path_ + " is damaged and could not be set aside";
        log("STORE: %s is corrupt (%s) and cannot be set aside as %s (%s); it is left as it is "
            "and nothing is written over it: values are kept in memory",
            path_.c_str(), why.c_str(), aside.c_str(), std::strerror(err));
        return;
    }
    log("STORE: %s is corrupt (%s); set aside as %s; starting empty", path_.c_str(), why.c_str(),
        aside.c_str());
    const std::vector<CorruptCopy> copies = corruptCopies(path_);
    for (std::size_t i = 0; i + kKeptCorruptCopies < copies.size(); ++i)
        ::unlink(copies[i].path.c_str());
}

bool SettingsStore::takeLock() {
#ifdef __EMSCRIPTEN__
    // A page's store is in the browser's storage: one tab writes it, by the page's Web Lock.
    return true;
#else
    if (lockFd_ >= 0) return true;
    const std::string lockPath = path_ + ".lock";
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No folder yet: the first flush makes it and takes the lock then.
        if (errno == ENOENT) return true;
        lockTried_ = true;
        log("STORE: cannot lock %s (%s); writing without the lock", lockPath.c_str(),
            std::strerror(errno));
        return true;
    }
    lockTried_ = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            heldBack_ = path_ + " is in use by another process";
            log("STORE: %s is in use by another process; this one keeps its values in memory and "
                "writes nothing",
                path_.c_str());
            return false;
        }
        log("STORE: cannot lock %s (%s); writing without the lock", lockPath.c_str(),
            std::strerror(err));
        return true;
    }
    lockFd_ = fd;
    // Ours now, so whatever a dead writer left half-done can go.
    removeStaleTemporaries(path_);
    return true;
#endif
}

void SettingsStore::close() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    path_.clear();
    heldBack_.clear();
}

int SettingsStore::getInteger(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (it->second.type == StoredValue::Type::Int) return it->second.i;
    const float f = std::trunc(it->second.f);
    // Out-of-range floats saturate instead of overflowing the conversion.
    if (!(f > -2147483648.0f)) return f != f ? 0 : -2147483647 - 1;
    if (f >= 2147483648.0f) return 2147483647;
    return static_cast<int>(f);
}

void SettingsStore::setInteger(const std::string& key, int v) {
    trace("store",
          {{"op", std::string("set_int")}, {"key", key}, {"value", static_cast<long long>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Int;
    s.i = v;
    values_[key] = s;
}

void SettingsStore::setFloat(const std::string& key, float v) {
    trace("store",
          {{"op", std::string("set_float")}, {"key", key}, {"value", static_cast<double>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Float;
    s.f = v;
    if (!setValue(key, s)) log("STORE: '%s' not stored: %f is not a finite number", key.c_str(), v);
}

bool SettingsStore::setValue(const std::string& key, StoredValue v) {
    if (v.type == StoredValue::Type::Float && !std::isfinite(v.f)) return false;
    values_[key] = v;
    return true;
}

void SettingsStore::remove(const std::string& key) { values_.erase(key); }

bool SettingsStore::flush() {
    trace("store", {{"op", std::string("flush")}});
    if (path_.empty()) {
        log("STORE: flush with no store file open; values kept in memory");
        return false;
    }
    if (!heldBack_.empty()) {
        log("STORE: not writing: %s; values kept in memory", heldBack_.c_str());
        return false;
    }
    const std::string data = serialise(values_);
    if (data.size() > kMaxFileBytes) {
        log("STORE: not writing %s: %zu bytes, more than a store may hold (%zu); values kept in "
            "memory",
            path_.c_str(), data.size(), kMaxFileBytes);
        return false;
    }
    std::string why;
    if (!io::makeFolders(io::folderOf(path_), why)) {
        log("STORE: cannot write %s (%s); values kept in memory", path_.c_str(), why.c_str());
        return false;
    }
    if (!lockTried_ && !takeLock()) {
        log("STORE: not writing: %s; values kept in memory", heldBack_.c_str());
        return false;
    }
    if (!io::replaceFile(path_, data, 0600, true, why)) {
        log("STORE: cannot write %s (%s); values kept in memory", path_.c_str(), why.c_str());
        return false;
    }
    return true;
}

std::optional<std::map<std::string, StoredValue>> SettingsStore::readFile(const std::string& path) {
    std::map<std::string, StoredValue> values;
    std::string why;
    if (load(path, values, false, why) != Load::Ok) return std::nullopt;
    return values;
}

std::string SettingsStore::formatFloat(float f) {
    if (!std::isfinite(f)) return "0";  // JSON has no spelling for these
    // "-0" reads back as the integer 0 and loses its sign; a fraction keeps it a float.
    if (f == 0 && std::signbit(f)) return "-0.0";
#ifdef __EMSCRIPTEN__
    // This C++ library has no floating-point to_chars. The same text from printf: the
    // fewest significant digits that read back as f, then fixed or scientific notation,
    // whichever is shorter (fixed on a tie), as to_chars spells them.
    char buf[64];
    for (int digits = 0; digits < 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    std::string sci(buf);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const std::size_t e = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string mantissa = sci.substr(0, e);
    if (mantissa.size() > 1) mantissa.erase(1, 1);  // the decimal point
    const int n = static_cast<int>(mantissa.size());
    const int absExp = exponent < 0 ? -exponent : exponent;
    std::string scientific = mantissa.substr(0, 1) + (n > 1 ? "." + mantissa.substr(1) : "") + "e" +
                             (exponent < 0 ? "-" : "+") + (absExp < 10 ? "0" : "") +
                             std::to_string(absExp);
    std::string fixed;
    if (exponent >= n - 1) {
        // A whole number is written with its exact digits (123456792, not 123456790).
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(static_cast<double>(f)));
        fixed = buf;
    } else if (exponent >= 0) {
        fixed = mantissa.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                mantissa.substr(static_cast<std::size_t>(exponent) + 1);
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    }
    std::string s = fixed.size() <= scientific.size() ? fixed : scientific;
    return negative ? "-" + s : s;
#else
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    std::string s(buf, res.ptr);
    return s;
#endif
}

}  // namespace eng
