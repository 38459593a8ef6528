// The settings store and its JSON file. A flush never leaves a half-written file behind:
// it writes "<path>.tmp", syncs it to disk and renames it over the old file.
#include "engine/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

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
        if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) return false;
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
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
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

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class ReadResult { Ok, Missing, Bad };

ReadResult load(const std::string& path, std::map<std::string, StoredValue>& out, bool logEntries) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return std::filesystem::exists(path, ec) ? ReadResult::Bad : ReadResult::Missing;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return ReadResult::Bad;
    const std::string text = ss.str();
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return ReadResult::Bad;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        StoredValue v;
        if (parseEntry(it->value, v)) {
            out[it->name.GetString()] = v;
        } else if (logEntries) {
            log("STORE: skipping entry '%s' of %s: not {\"type\": \"int\"|\"float\", \"value\": N}",
                it->name.GetString(), path.c_str());
        }
    }
    return ReadResult::Ok;
}

}  // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore s;
    return s;
}

void SettingsStore::open(const std::string& path) {
    path_ = path;
    values_.clear();
    std::error_code dirEc;
    if (std::filesystem::is_directory(path, dirEc)) {
        // Never move a folder aside: it is not ours. Flushes will fail and say so.
        log("STORE: %s is a folder, not a store file; starting empty", path.c_str());
        return;
    }
    if (load(path, values_, true) != ReadResult::Bad) return;
    values_.clear();
    const std::string aside = path + ".corrupt";
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        log("STORE: %s is unreadable and could not be set aside as %s (%s); starting empty",
            path.c_str(), aside.c_str(), ec.message().c_str());
    } else {
        log("STORE: %s is unreadable; set aside as %s; starting empty", path.c_str(), aside.c_str());
    }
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
    trace("store", {{"op", std::string("set_int")}, {"key", key}, {"value", static_cast<long long>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Int;
    s.i = v;
    values_[key] = s;
}

void SettingsStore::setFloat(const std::string& key, float v) {
    trace("store", {{"op", std::string("set_float")}, {"key", key}, {"value", static_cast<double>(v)}});
    StoredValue s;
    s.type = StoredValue::Type::Float;
    s.f = v;
    values_[key] = s;
}

void SettingsStore::setValue(const std::string& key, StoredValue v) { values_[key] = v; }

void SettingsStore::remove(const std::string& key) { values_.erase(key); }

bool SettingsStore::flush() {
    trace("store", {{"op", std::string("flush")}});
    if (path_.empty()) {
        log("STORE: flush with no store file open; values kept in memory");
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path target(path_);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

    const std::string tmp = path_ + ".tmp";
    const std::string data = serialise(values_);
    // A temporary file left by a crash keeps its own mode (and could be a link elsewhere):
    // remove it, so the file renamed into place is always a new one of mode 0600.
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log("STORE: cannot write %s (%s); values kept in memory", tmp.c_str(), std::strerror(errno));
        return false;
    }
    const bool wrote = writeAll(fd, data) && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!wrote) {
        ::unlink(tmp.c_str());
        log("STORE: cannot write %s (%s); values kept in memory", tmp.c_str(), std::strerror(err));
        return false;
    }
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        const int rerr = errno;
        ::unlink(tmp.c_str());
        log("STORE: cannot replace %s (%s); values kept in memory", path_.c_str(), std::strerror(rerr));
        return false;
    }
    // The rename itself is made durable by syncing the folder that holds the entry.
    const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::map<std::string, StoredValue>> SettingsStore::readFile(const std::string& path) {
    std::map<std::string, StoredValue> values;
    if (load(path, values, false) != ReadResult::Ok) return std::nullopt;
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
                             (exponent < 0 ? "-" : "+") + (absExp < 10 ? "0" : "") + std::to_string(absExp);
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
