/*
 * Each writer puts exactly one value into the caller's JSON writer, so a call fits after a key or
 * inside an array, and a number is checked for being finite before any text is made.
 */
#include "runner/automation_json.h"

#include <cmath>

#include "engine/settings.h"
#include "engine/utf8.h"

namespace automation {

void writeFloat(JsonWriter& w, float f) {
    if (!std::isfinite(f)) {
        w.Null();
        return;
    }
    std::string text = eng::SettingsStore::formatFloat(f);
    // The text 3 becomes 3.0; text that already has a point or an exponent stays as it is.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
}

void writeNumber(JsonWriter& w, double d) {
    if (!std::isfinite(d)) {
        w.Null();
        return;
    }
    float f = static_cast<float>(d);
    // 0.5 survives the trip through float and takes the short form; the double 0.1 does not and is
    // written by the double path.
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

void writeText(JsonWriter& w, std::string_view text) {
    std::string clean = eng::utf8::valid(text);
    w.String(clean.data(), static_cast<rapidjson::SizeType>(clean.size()));
}

}  // namespace automation
