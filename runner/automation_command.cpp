/*
 * Turns one line of text into a Command or a CommandError that says what is wrong; nothing is
 * executed here. parseCommand checks the raw line, parses it as JSON, refuses repeated members and
 * looks up "cmd" in kCommands. It then hands the document and a Command with cmd already set to
 * the parser for that command, which fills in the remaining fields. The argument helpers return
 * false and leave the reason in `why`, which their caller wraps in an error. Members that a
 * command does not use are ignored, not refused.
 */
#include "runner/automation_command.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/settings.h"
#include "engine/utf8.h"

namespace automation {
namespace {

using Value = rapidjson::Value;

struct CommandEntry {
    const char* name;
    Cmd cmd;
};

// Names match exactly, case included. An entry here makes a command known, but one with arguments
// also needs its own case in parseCommand's switch.
constexpr CommandEntry kCommands[] = {
    {"frames", Cmd::Frames},
    {"advance", Cmd::Advance},
    {"touch", Cmd::Touch},
    {"tap", Cmd::Tap},
    {"key", Cmd::Key},
    {"background", Cmd::Background},
    {"foreground", Cmd::Foreground},
    {"tree", Cmd::Tree},
    {"events", Cmd::Events},
    {"store", Cmd::Store},
    {"store_set", Cmd::StoreSet},
    {"state", Cmd::State},
    {"screenshot", Cmd::Screenshot},
    {"quit", Cmd::Quit},
};

CommandError error(std::string text) { return CommandError{std::move(text)}; }

// The pointer refers into the parsed document, so it must not outlive it. A member whose value is
// JSON null is still found; nullptr means the name is absent.
const Value* member(const Value& obj, const char* name) {
    auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// A string argument: present, a string, no NUL inside (paths and keys go to C APIs).
bool stringArg(const Value& obj, const char* name, std::size_t maxBytes, std::string& out,
               std::string& why) {
    const Value* v = member(obj, name);
    // The comma operator does two things in one return: it stores the reason in `why`, then yields
    // false. `out` is written only once every check has passed.
    if (!v) return why = std::string("missing '") + name + "'", false;
    if (!v->IsString()) return why = std::string("'") + name + "' must be a string", false;
    // Length counts UTF-8 bytes, not characters, and a string of exactly maxBytes is accepted.
    std::size_t len = v->GetStringLength();
    if (len == 0) return why = std::string("'") + name + "' must not be empty", false;
    if (len > maxBytes)
        return why = std::string("'") + name + "' is longer than " + std::to_string(maxBytes) +
                     " bytes",
               false;
    if (std::memchr(v->GetString(), '\0', len))
        return why = std::string("'") + name + "' must not contain a NUL character", false;
    out.assign(v->GetString(), len);
    return true;
}

bool coordinateArg(const Value& obj, const char* name, float& out, std::string& why) {
    const Value* v = member(obj, name);
    if (!v) return why = std::string("missing '") + name + "'", false;
    if (!v->IsNumber()) return why = std::string("'") + name + "' must be a number", false;
    double d = v->GetDouble();
    // The range is tested on the double, before narrowing, and both ends are allowed.
    if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate)
        return why = std::string("'") + name + "' must be between -" +
                     std::to_string(static_cast<long>(kMaxCoordinate)) + " and " +
                     std::to_string(static_cast<long>(kMaxCoordinate)),
               false;
    out = static_cast<float>(d);
    return true;
}

ParsedCommand parseFrames(const Value& obj, Command c) {
    const Value* n = member(obj, "n");
    std::string range = "'n' must be a whole number from 0 to " + std::to_string(kMaxFrames);
    if (!n) return error("missing 'n'");
    if (!n->IsNumber()) return error(range);
    // True only for numbers written as integers that fit 64 bits, so 5 passes while 5.0 and 5e0
    // fall through to the range error. Checking the 64-bit value against kMaxFrames also catches
    // numbers too big for an int.
    if (n->IsInt64()) {
        long long v = n->GetInt64();
        if (v < 0 || v > kMaxFrames) return error(range);
        c.frames = v;
        return c;
    }
    // A fraction, an exponent form or a number beyond 64 bits.
    return error(range);
}

ParsedCommand parseAdvance(const Value& obj, Command c) {
    const Value* s = member(obj, "seconds");
    std::string range =
        "'seconds' must be a number from 0 to " + std::to_string(static_cast<long>(kMaxSeconds));
    if (!s) return error("missing 'seconds'");
    if (!s->IsNumber()) return error(range);
    double d = s->GetDouble();
    if (!std::isfinite(d) || d < 0 || d > kMaxSeconds) return error(range);
    // Converts at 60 frames per second, rounding to the nearest: 0.02 s is 1.2 frames and gives 1,
    // 0.01 s is 0.6 and also gives 1, and 0.008 s is 0.48 and gives 0. A short positive time can
    // therefore advance nothing.
    c.frames = static_cast<long long>(std::floor(d * 60 + 0.5));
    return c;
}

// Serves both touch and tap. A tap has no phase: c.phase keeps its default, and a "phase" member
// in the line is not looked at.
ParsedCommand parseTouch(const Value& obj, Command c, bool withPhase) {
    std::string why;
    if (withPhase) {
        const Value* p = member(obj, "phase");
        if (!p) return error("missing 'phase'");
        static constexpr struct {
            const char* name;
            eng::TouchPhase phase;
        } kPhases[] = {{"down", eng::TouchPhase::Down},
                       {"move", eng::TouchPhase::Move},
                       {"up", eng::TouchPhase::Up},
                       {"cancel", eng::TouchPhase::Cancel}};
        bool found = false;
        if (p->IsString()) {
            for (const auto& ph : kPhases) {
                // Lengths are compared first, so memcmp stays inside both strings and a longer
                // word such as "downs" does not match on its prefix.
                if (p->GetStringLength() == std::strlen(ph.name) &&
                    std::memcmp(p->GetString(), ph.name, p->GetStringLength()) == 0) {
                    c.phase = ph.phase;
                    found = true;
                }
            }
        }
        if (!found) return error("'phase' must be \"down\", \"move\", \"up\" or \"cancel\"");
    }
    // x is checked before y and the test stops at the first failure, so `why` describes the first
    // bad coordinate.
    if (!coordinateArg(obj, "x", c.x, why) || !coordinateArg(obj, "y", c.y, why)) return error(why);
    return c;
}

ParsedCommand parseKey(const Value& obj, Command c) {
    const Value* k = member(obj, "code");
    const char* what =
        "'code' must be \"back\", a play key (\"d\", \"f\", \"j\", \"k\", \"1\" to \"4\", "
        "\"enter\", \"m\") or a key-code number from 0 to 2147483647";
    if (!k) return error("missing 'code'");
    if (k->IsString()) {
        const std::string_view name(k->GetString(), k->GetStringLength());
        if (name == "back") {
            c.keyCode = static_cast<int>(eng::KeyCode::Back);
            return c;
        }
        // Only "enter" is accepted as a longer play key name; single characters are left to
        // playkeys::actionForChar, and the empty string becomes None. The keys listed in the error
        // text are a separate copy, to be kept in step with that function.
        const playkeys::Action action = name == "enter"    ? playkeys::Action::Replay
                                        : name.size() == 1 ? playkeys::actionForChar(name[0])
                                                           : playkeys::Action::None;
        if (action == playkeys::Action::None) return error(what);
        c.playKey = action;
        return c;
    }
    // A number is a raw key code and a string a play key, so 1 and "1" are different commands.
    // IsInt limits the number to 32 bits and refuses 1.0.
    if (k->IsInt() && k->GetInt() >= 0) {
        c.keyCode = k->GetInt();
        return c;
    }
    return error(what);
}

// The digits of a top-level number member as the line spells them (the member is known to
// be a number): a float is rounded once, from its digits, never through a double first.
std::string numberText(std::string_view line, const char* name) {
    // Parses the whole line a second time, with numbers kept as text. In this mode a quoted "5"
    // and a bare 5 look alike, which is why the caller must have checked IsNumber on the first
    // document. The result is a copy because this document ends with the function.
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(line.data(),
                                                                                      line.size());
    const Value* v = doc.IsObject() ? member(doc, name) : nullptr;
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : "";
}

ParsedCommand parseStoreSet(const Value& obj, Command c, std::string_view line) {
    std::string why;
    if (!stringArg(obj, "key", kMaxKeyBytes, c.key, why)) return error(why);
    std::string type;
    const Value* t = member(obj, "type");
    const char* typeWhat = "'type' must be \"int\", \"float\" or \"absent\"";
    if (!t) return error("missing 'type'");
    if (!t->IsString()) return error(typeWhat);
    type.assign(t->GetString(), t->GetStringLength());
    const Value* v = member(obj, "value");
    if (type == "int") {
        c.type = StoreSetType::Int;
        if (!v) return error("missing 'value'");
        // 7 passes; 7.0 and 2147483648 do not, as neither is held as a 32-bit integer.
        if (!v->IsInt())
            return error("'value' of an int must be a whole number from -2147483648 to 2147483647");
        c.intValue = v->GetInt();
    } else if (type == "float") {
        c.type = StoreSetType::Float;
        if (!v) return error("missing 'value'");
        if (!v->IsNumber()) return error("'value' of a float must be a number");
        const std::string digits = numberText(line, "value");
        const float f = std::strtof(digits.c_str(), nullptr);
        // strtof returns infinity for a number beyond float range, so 1e39 is refused here
        // although it is a valid double. A number too small for a float, such as 1e-60, becomes 0
        // and is accepted.
        if (digits.empty() || !std::isfinite(f))
            return error("'value' of a float must fit a 32-bit float");
        c.floatValue = f;
    } else if (type == "absent") {
        c.type = StoreSetType::Absent;
        // An explicit "value": null counts as given and is refused too.
        if (v) return error("'value' must be left out when 'type' is \"absent\"");
    } else {
        return error(typeWhat);
    }
    return c;
}

}  // namespace

ParsedCommand parseCommand(std::string_view line) {
    // Drops one carriage return, as left by CRLF line ends, before the size is measured, so it
    // does not count towards kMaxLineBytes.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes)
        return error("line longer than " + std::to_string(kMaxLineBytes) + " bytes");

    // The parser would take a raw NUL for the end of the text and ignore what follows it.
    if (std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        return error("not JSON at byte " + std::to_string(nul) + ": a raw NUL byte");

    // Iterative parsing: deep nesting cannot exhaust the stack. Encoding validation: a
    // line of raw bytes is refused instead of being echoed back as broken UTF-8.
    rapidjson::Document doc;
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    doc.Parse<kFlags>(line.data(), line.size());
    if (doc.HasParseError())
        return error("not JSON at byte " + std::to_string(doc.GetErrorOffset()) + ": " +
                     rapidjson::GetParseError_En(doc.GetParseError()));
    if (!doc.IsObject()) return error("a command must be a JSON object");

    // RapidJSON keeps repeated members and FindMember returns the first, so without this check a
    // second "x" would be silently ignored. Only top-level names are compared. The views point
    // into doc, which outlives the set.
    std::unordered_set<std::string_view> seen;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string_view name(it->name.GetString(), it->name.GetStringLength());
        if (!seen.insert(name).second)
            return error("member '" + std::string(name) + "' given twice");
    }

    const Value* cmdValue = member(doc, "cmd");
    if (!cmdValue) return error("missing 'cmd'");
    if (!cmdValue->IsString()) return error("'cmd' must be a string");
    std::string_view name(cmdValue->GetString(), cmdValue->GetStringLength());

    Command c;
    bool known = false;
    for (const auto& s : kCommands) {
        if (name == s.name) {
            c.cmd = s.cmd;
            known = true;
            break;
        }
    }
    if (!known) {
        // Long or odd names are cut so the answer line stays short and printable.
        std::string shown(name.substr(0, eng::utf8::cutLength(name, 64)));
        // JSON escapes such as \n have been decoded by now, so a name can hold real control
        // characters. The unsigned cast matters: with a signed char, UTF-8 bytes from 0x80 up
        // would be negative and turn into '?' as well.
        for (char& ch : shown)
            if (static_cast<unsigned char>(ch) < 0x20) ch = '?';
        return error("unknown command '" + shown + "'");
    }

    std::string why;
    switch (c.cmd) {
        case Cmd::Frames:
            return parseFrames(doc, c);
        case Cmd::Advance:
            return parseAdvance(doc, c);
        case Cmd::Touch:
            return parseTouch(doc, c, true);
        case Cmd::Tap:
            return parseTouch(doc, c, false);
        case Cmd::Key:
            return parseKey(doc, c);
        case Cmd::StoreSet:
            // Also receives the raw line, from which a float value is read digit by digit.
            return parseStoreSet(doc, std::move(c), line);
        case Cmd::Screenshot:
            if (!stringArg(doc, "path", kMaxPathBytes, c.path, why)) return error(why);
            return c;
        // The commands without arguments, such as tree or quit, are complete once cmd is set. A
        // new command with arguments but no case of its own would land here and lose them without
        // an error.
        default:
            return c;
    }
}

}  // namespace automation
