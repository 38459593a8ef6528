// The settings store and its JSON file, its lock, and the damaged copies it sets aside.
#include "engine/settings.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file_io.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace eng {

namespace {

using rapidjson::SizeType;

// One top-level member of a store file: its name, its value as JSON text (numbers spelled
// as in the file), and what of a stored value's shape {"type": T, "value": N} it has.
struct Entry {
    std::string key, json;
    bool isObject = false, hasType = false, otherMembers = false;
    std::string type;    // the "type" string
    std::string number;  // the "value" number's text; empty when "value" is no number
};

// Reads the top level of a store file without building its document: nesting of any depth
// costs no stack, and every entry keeps the exact text of its numbers, so that a float is
// parsed from its own digits and an entry the store does not understand goes back out as
// it came in.
class EntryReader {
public:
    std::vector<Entry> entries;
    bool notAnObject = false;

    bool Null() {
        return scalar([&] { return out_.Null(); });
    }
    bool Bool(bool b) {
        return scalar([&] { return out_.Bool(b); });
    }
    bool Int(int) { return false; }  // numbers come as text (kParseNumbersAsStringsFlag)
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, SizeType n, bool) {
        if (depth_ == 2 && member_ == "value") current().number.assign(s, n);
        return scalar([&] { return out_.RawValue(s, n, rapidjson::kNumberType); });
    }
    bool String(const char* s, SizeType n, bool) {
        if (depth_ == 2 && member_ == "type") current().type.assign(s, n);
        return scalar([&] { return out_.String(s, n); });
    }
    bool StartObject() {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) current().isObject = true;
        ++depth_;
        return out_.StartObject();
    }
    bool Key(const char* s, SizeType n, bool) {
        if (depth_ == 1) {
            entries.push_back({});
            current().key.assign(s, n);
            buffer_.Clear();
            out_.Reset(buffer_);
            return true;
        }
        if (depth_ == 2) {
            member_.assign(s, n);
            if (member_ == "type" && !current().hasType) {
                current().hasType = true;
            } else if (member_ != "value" || seenValue_) {
                current().otherMembers = true;
                member_.clear();
            } else {
                seenValue_ = true;
            }
        }
        return out_.Key(s, n);
    }
    bool EndObject(SizeType) {
        if (depth_ == 1) {
            depth_ = 0;
            return true;
        }
        --depth_;
        const bool ok = out_.EndObject();
        if (depth_ == 1) finish();
        return ok;
    }
    bool StartArray() {
        if (depth_ == 0) return notAnObject = true, false;
        if (depth_ == 2) current().number.clear(), member_.clear();
        ++depth_;
        return out_.StartArray();
    }
    bool EndArray(SizeType) {
        --depth_;
        const bool ok = out_.EndArray();
        if (depth_ == 1) finish();
        return ok;
    }

private:
    template <class F>
    bool scalar(F write) {
        if (depth_ == 0) return notAnObject = true, false;
        if (depth_ == 2 && !member_.empty()) member_.clear();
        const bool ok = write();
        if (depth_ == 1) finish();
        return ok;
    }
    Entry& current() { return entries.back(); }
    void finish() {
        current().json.assign(buffer_.GetString(), buffer_.GetSize());
        seenValue_ = false;
        member_.clear();
    }
    int depth_ = 0;
    std::string member_;  // the entry member whose value comes next ("type" or "value")
    bool seenValue_ = false;
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> out_{buffer_};
};

// The value of an entry of the exact shape {"type": "int"|"float", "value": N}: an int
// written as a whole number in range, a float as any number that rounds to a finite
// 32-bit float (rounded once, from its digits). False for anything else.
bool understood(const Entry& e, StoredValue& out) {
    if (!e.isObject || !e.hasType || e.otherMembers || e.number.empty()) return false;
    if (e.key.find('\0') != std::string::npos) return false;  // would pass for a shorter key
    const char* first = e.number.data();
    const char* last = first + e.number.size();
    if (e.type == "int") {
        int v = 0;
        auto [end, err] = std::from_chars(first, last, v);
        if (err != std::errc() || end != last) return false;
        out = {StoredValue::Type::Int, v, 0};
        return true;
    }
    if (e.type == "float") {
        // The text is JSON's: no locale's decimal mark, no hex, no infinity.
        const float f = std::strtof(first, nullptr);
        if (!std::isfinite(f)) return false;
        out = {StoredValue::Type::Float, 0, f};
        return true;
    }
    return false;
}

// The file's layout: one entry a line, "key": {"type": "int", "value": 1}, each entry's
// members on its line.
class StoreWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
public:
    using Base = rapidjson::Writer<rapidjson::StringBuffer>;
    using Base::Base;
    bool Int(int i) {
        prefix();
        return Base::WriteInt(i);
    }
    bool String(const char* s, SizeType n) {
        prefix();
        return Base::WriteString(s, n);
    }
    bool Key(const std::string& s) { return String(s.data(), static_cast<SizeType>(s.size())); }
    bool RawValue(const std::string& json) {
        prefix();
        return Base::WriteRawValue(json.data(), json.size());
    }
    bool StartObject() {
        prefix();
        new (level_stack_.template Push<Level>()) Level(false);
        return Base::WriteStartObject();
    }
    bool EndObject() {
        const bool empty = level_stack_.template Pop<Level>(1)->valueCount == 0;
        if (!empty && level_stack_.Empty()) os_->Put('\n');
        return Base::WriteEndObject();
    }

private:
    void prefix() {
        if (level_stack_.Empty()) return;
        Level* level = level_stack_.template Top<Level>();
        const bool top = level_stack_.GetSize() == sizeof(Level);
        const bool isKey = level->valueCount % 2 == 0;
        if (isKey && top) {
            if (level->valueCount > 0) os_->Put(',');
            os_->Put('\n');
            os_->Put(' ');
            os_->Put(' ');
        } else if (isKey && level->valueCount > 0) {
            os_->Put(',');
            os_->Put(' ');
        } else if (!isKey) {
            os_->Put(':');
            os_->Put(' ');
        }
        ++level->valueCount;
    }
};

enum class Load {
    Ok,
    Missing,
    Unreadable,  // something is there that cannot be read: left alone
    Corrupt,     // read, and not a store: set aside
};

struct Loaded {
    std::map<std::string, StoredValue> values;
    std::map<std::string, std::string> carried;
};

Load load(const std::string& path, Loaded& out, bool logEntries, std::string& why) {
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
    EntryReader entries;
    rapidjson::Reader reader;
    rapidjson::StringStream in(text.c_str());
    // Iterative: no depth of nesting in the file can exhaust the stack.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                                rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseStopWhenDoneFlag;
    const rapidjson::ParseResult parsed = reader.Parse<kFlags>(in, entries);
    if (entries.notAnObject) {
        why = "not a JSON object";
        return Load::Corrupt;
    }
    // A NUL byte would end the text early; what follows it would go unread.
    std::size_t end = in.Tell();
    while (parsed && end < text.size() && std::strchr(" \t\r\n", text[end]) && text[end]) ++end;
    if (!parsed || end != text.size()) {
        const std::size_t at = parsed ? end : parsed.Offset();
        why = "not JSON at byte " + std::to_string(at) + ": " +
              (parsed ? "more after the object" : rapidjson::GetParseError_En(parsed.Code()));
        return Load::Corrupt;
    }
    // Decided on what each key holds last, as that is all a flush writes back: a stored
    // value that a later duplicate key replaced must not make the rest pass for a store.
    std::map<std::string, bool> storeShaped;
    for (const Entry& e : entries.entries) storeShaped[e.key] = e.isObject && e.hasType;
    const bool anyStoreShaped =
        storeShaped.empty() ||
        std::any_of(storeShaped.begin(), storeShaped.end(), [](const auto& k) { return k.second; });
    for (const Entry& e : entries.entries) {
        StoredValue v;
        if (understood(e, v)) {
            out.values[e.key] = v;
            out.carried.erase(e.key);
            continue;
        }
        out.values.erase(e.key);
        out.carried[e.key] = e.json;
        if (logEntries) {
            std::string shown = e.key;
            std::replace(shown.begin(), shown.end(), '\0', '?');
            log("STORE: skipping entry '%s' of %s: not {\"type\": \"int\"|\"float\", \"value\": "
                "N}; it stays in the file as it is",
                shown.c_str(), path.c_str());
        }
    }
    if (!anyStoreShaped) {
        // Some other program's JSON (a language file, say): not the store's to write over.
        why = "a JSON object none of whose entries is a stored value";
        out = {};
        return Load::Corrupt;
    }
    return Load::Ok;
}

}  // namespace

std::string SettingsStore::serialise(const std::map<std::string, StoredValue>& values,
                                     const std::map<std::string, std::string>& carried) {
    rapidjson::StringBuffer buffer;
    StoreWriter w(buffer);
    w.StartObject();
    auto v = values.begin();
    auto c = carried.begin();
    while (v != values.end() || c != carried.end()) {
        // One sorted list of both; a key that has a value is no longer carried.
        if (c == carried.end() || (v != values.end() && v->first <= c->first)) {
            if (c != carried.end() && c->first == v->first) ++c;
            w.Key(v->first);
            w.StartObject();
            w.Key("type");
            if (v->second.type == StoredValue::Type::Int) {
                w.String("int", 3);
                w.Key("value");
                w.Int(v->second.i);
            } else {
                w.String("float", 5);
                w.Key("value");
                w.RawValue(formatFloat(v->second.f));
            }
            w.EndObject();
            ++v;
        } else {
            w.Key(c->first);
            w.RawValue(c->second);
            ++c;
        }
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

SettingsStore& SettingsStore::instance() {
    static SettingsStore s;
    return s;
}

void SettingsStore::open(const std::string& path) {
    close();
    path_ = path;
    values_.clear();
    carried_.clear();
    written_.clear();
    heldBack_.clear();
    if (path.empty()) return;
    io::protectPath(path);
    io::protectPath(path + ".lock");
    // Not even a lock file goes beside something that is not a store file (a device, say).
    struct stat st {};
    const bool present = ::lstat(path.c_str(), &st) == 0;
    // Another process's store is still read: this one plays with the player's values.
    const bool ours = (present && !S_ISREG(st.st_mode)) || takeLock() != Lock::Refused;
    const bool anotherProcess = !ours && lockInUse_;
    std::string why;
    Loaded loaded;
    switch (load(path, loaded, true, why)) {
        case Load::Ok:
            values_ = std::move(loaded.values);
            carried_ = std::move(loaded.carried);
            return;
        case Load::Missing:
            return;
        case Load::Unreadable:
            if (anotherProcess) return;
            heldBack_ = path + " could not be read (" + why + ")";
            log("STORE: %s cannot be read (%s); it is left as it is and nothing is written over "
                "it: values are kept in memory",
                path.c_str(), why.c_str());
            return;
        case Load::Corrupt:
            if (ours) setAside(why);  // else it is the other process's to set aside
            return;
    }
}

void SettingsStore::setAside(const std::string& why) {
    std::string aside, failed;
    if (!io::setAside(path_, kKeptCorruptCopies, aside, failed)) {
        heldBack_ = path_ + " is damaged and could not be set aside";
        log("STORE: %s is corrupt (%s) and cannot be set aside as %s (%s); it is left as it is "
            "and nothing is written over it: values are kept in memory",
            path_.c_str(), why.c_str(), aside.c_str(), failed.c_str());
        return;
    }
    log("STORE: %s is corrupt (%s); set aside as %s; starting empty", path_.c_str(), why.c_str(),
        aside.c_str());
}

SettingsStore::Lock SettingsStore::takeLock() {
    lockInUse_ = false;
    if (lock_.stillHeld()) return Lock::Held;
    const std::string lockPath = path_ + ".lock";
    std::string why;
    switch (lock_.take(lockPath, why)) {
        case io::FileLock::Result::Held:
#ifndef __EMSCRIPTEN__
            // Ours now, so whatever a dead writer left half-done can go.
            io::removeStaleTemporaries(path_);
#endif
            return Lock::Held;
        case io::FileLock::Result::NoFolder:
            // No folder yet: the first flush makes it and takes the lock then.
            return Lock::NoFolder;
        case io::FileLock::Result::InUse:
            lockInUse_ = true;
            heldBack_ = path_ + " is in use by another process";
            log("STORE: %s is in use by another process; this one keeps its values in memory and "
                "writes nothing",
                path_.c_str());
            return Lock::Refused;
        case io::FileLock::Result::Refused:
            break;
    }
    heldBack_ = path_ + " cannot be locked";
    log("STORE: cannot lock %s (%s); this one keeps its values in memory and writes nothing",
        lockPath.c_str(), why.c_str());
    return Lock::Refused;
}

bool SettingsStore::rereadAfterLateLock() {
    // Another game may have written the file while this one had no lock: what it wrote
    // wins over what this one wrote where it had nothing (a first launch's defaults);
    // this one's changes to values it had read stand.
    std::string why;
    Loaded disk;
    switch (load(path_, disk, false, why)) {
        case Load::Missing:
            return true;
        case Load::Unreadable:
            heldBack_ = path_ + " could not be read (" + why + ")";
            log("STORE: %s cannot be read (%s); it is left as it is and nothing is written over "
                "it: values are kept in memory",
                path_.c_str(), why.c_str());
            return false;
        case Load::Corrupt:
            setAside(why);
            return heldBack_.empty();
        case Load::Ok:
            break;
    }
    auto ours = [&](const std::string& key) {
        auto w = written_.find(key);
        return w != written_.end() && w->second;
    };
    for (const auto& [key, v] : disk.values) {
        if (ours(key)) continue;
        values_[key] = v;
        carried_.erase(key);
    }
    for (const auto& [key, json] : disk.carried) {
        if (ours(key)) continue;
        values_.erase(key);
        carried_[key] = json;
    }
    return true;
}

void SettingsStore::close() {
    // What was flushed goes to the file it was flushed for.
    writePending();
    lock_.release();
    path_.clear();
    heldBack_.clear();
}

float SettingsStore::getFloat(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const StoredValue& v = it->second;
    return v.type == StoredValue::Type::Float ? v.f : static_cast<float>(v.i);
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

bool SettingsStore::has(const std::string& key) const {
    return values_.count(key) != 0 || carried_.count(key) != 0;
}

void SettingsStore::noteWrite(const std::string& key) { written_.emplace(key, has(key)); }

void SettingsStore::put(const std::string& key, const StoredValue& v) {
    noteWrite(key);
    values_[key] = v;
    carried_.erase(key);
}

void SettingsStore::setInteger(const std::string& key, int v) {
    trace("store",
          {{"op", std::string("set_int")}, {"key", key}, {"value", static_cast<long long>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Int;
    s.i = v;
    if (!setValue(key, s)) log("STORE: '%s' not stored: a key may not hold a NUL", key.c_str());
}

void SettingsStore::setFloat(const std::string& key, float v) {
    trace("store",
          {{"op", std::string("set_float")}, {"key", key}, {"value", static_cast<double>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Float;
    s.f = v;
    if (!setValue(key, s))
        log("STORE: '%s' not stored: %f is not a finite number or the key holds a NUL", key.c_str(),
            v);
}

bool SettingsStore::setValue(const std::string& key, StoredValue v) {
    if (v.type == StoredValue::Type::Float && !std::isfinite(v.f)) return false;
    // The file could hold it, but it would read back as another, shorter key.
    if (key.find('\0') != std::string::npos) return false;
    put(key, v);
    return true;
}

void SettingsStore::remove(const std::string& key) {
    noteWrite(key);
    values_.erase(key);
    carried_.erase(key);
}

bool SettingsStore::flush() {
    trace("store", {{"op", std::string("flush")}});
    if (deferring_) {
        flushDeferred_ = true;
        return true;
    }
    return write();
}

void SettingsStore::deferWrites() { deferring_ = true; }

bool SettingsStore::writeDeferred() {
    deferring_ = false;
    return writePending();
}

bool SettingsStore::writePending() {
    if (!flushDeferred_) return true;
    flushDeferred_ = false;
    return write();
}

bool SettingsStore::write() {
    if (path_.empty()) {
        log("STORE: flush with no store file open; values kept in memory");
        return false;
    }
    if (!heldBack_.empty()) {
        log("STORE: not writing: %s; values kept in memory", heldBack_.c_str());
        return false;
    }
    auto fits = [&](const std::string& data) {
        if (data.size() <= kMaxFileBytes) return true;
        log("STORE: not writing %s: %zu bytes, more than a store may hold (%zu); values kept in "
            "memory",
            path_.c_str(), data.size(), kMaxFileBytes);
        return false;
    };
    std::string data = serialise(values_, carried_);
    if (!fits(data)) return false;
    std::string why;
    if (!io::makeFolders(io::folderOf(path_), why)) {
        log("STORE: cannot write %s (%s); values kept in memory", path_.c_str(), why.c_str());
        return false;
    }
    if (!lock_.stillHeld()) {
        if (lock_.held())
            log("STORE: %s.lock is no longer the lock this game holds; taking it again",
                path_.c_str());
        const Lock lock = takeLock();
        if (lock == Lock::NoFolder) {
            log("STORE: cannot lock %s.lock (its folder went away); values kept in memory",
                path_.c_str());
            return false;
        }
        if (lock == Lock::Refused || !rereadAfterLateLock()) {
            log("STORE: not writing: %s; values kept in memory", heldBack_.c_str());
            return false;
        }
        data = serialise(values_, carried_);
        if (!fits(data)) return false;
    }
    if (!io::replaceFile(path_, data, 0600, true, why)) {
        log("STORE: cannot write %s (%s); values kept in memory", path_.c_str(), why.c_str());
        return false;
    }
    return true;
}

std::optional<std::map<std::string, StoredValue>> SettingsStore::readFile(const std::string& path) {
    Loaded loaded;
    std::string why;
    if (load(path, loaded, false, why) != Load::Ok) return std::nullopt;
    return loaded.values;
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
