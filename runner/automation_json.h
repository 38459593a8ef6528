// JSON output helpers of the automation mode: numbers as the engine keeps them (32-bit
// floats in their shortest form) and text that is always valid UTF-8.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>

namespace automation {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

/// The shortest decimal that reads back as f, with ".0" on whole values so a reader sees
/// a float; null for a non-finite value (JSON has no text for it).
void writeFloat(JsonWriter& w, float f);
/// A double that is exactly a 32-bit float (every engine value) is written as that float;
/// any other double in its own shortest form. Null when non-finite.
void writeNumber(JsonWriter& w, double d);
/// The double's own shortest form (frame times): null when non-finite.
void writeDouble(JsonWriter& w, double d);
/// Text as a JSON string; bytes that are not UTF-8 become U+FFFD.
void writeText(JsonWriter& w, std::string_view text);

}  // namespace automation
