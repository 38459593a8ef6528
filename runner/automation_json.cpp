#include "runner/automation_json.h"

#include <cmath>

#include "engine/settings.h"

namespace automation {

void writeFloat(JsonWriter& w, float f) {
    if (!std::isfinite(f)) {
        w.Null();
        return;
    }
    std::string text = eng::SettingsStore::formatFloat(f);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
}

void writeNumber(JsonWriter& w, double d) {
    if (!std::isfinite(d)) {
        w.Null();
        return;
    }
    float f = static_cast<float>(d);
    if (static_cast<double>(f) == d)
        writeFloat(w, f);
    else
        w.Double(d);
}

void writeDouble(JsonWriter& w, double d) {
    if (!std::isfinite(d))
        w.Null();
    else
        w.Double(d);
}

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok) {
            out.append(s.data() + i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void writeText(JsonWriter& w, std::string_view text) {
    std::string clean = validUtf8(text);
    w.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

}  // namespace automation
