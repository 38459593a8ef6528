// The command reader on its own: what it accepts, how it converts, and that every kind of
// bad line is refused with a reason instead of reaching the game.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

#include "runner/automation_command.h"

using automation::Cmd;
using automation::Command;
using automation::CommandError;
using automation::parseCommand;
using automation::StoreSetType;

namespace {

// One line the reader must accept. Each row gives the command it must become and a check for the
// fields that this command fills, so a row says nothing about the other fields of Command.
struct Accepted {
    const char* what;
    std::string line;
    Cmd cmd;
    // Empty for a command without arguments to look at; the loop tests it first, since calling an
    // empty std::function throws.
    std::function<void(const Command&)> check;
};

TEST(CommandReader, AcceptsEachCommandWithItsArguments) {
    // The advance rows fix the rate at 60 frames a second and rounding to the nearest frame: 1.5 s
    // is 90 frames, 0.0083 s is 0.498 of a frame and gives 0, and 0.0084 s is 0.504 and gives 1.
    // The frames cap of 216000 is one hour at that rate, which matches the 3600 s limit on advance
    // that the refusals probe with 3600.1.
    const Accepted cases[] = {
        {"frames zero", R"({"cmd":"frames","n":0})", Cmd::Frames,
         [](const Command& c) { EXPECT_EQ(c.frames, 0); }},
        {"frames at the cap", R"({"cmd":"frames","n":216000})", Cmd::Frames,
         [](const Command& c) { EXPECT_EQ(c.frames, 216000); }},
        {"advance rounds to whole frames", R"({"cmd":"advance","seconds":1.5})", Cmd::Advance,
         [](const Command& c) { EXPECT_EQ(c.frames, 90); }},
        {"advance just under half a frame", R"({"cmd":"advance","seconds":0.0083})", Cmd::Advance,
         [](const Command& c) { EXPECT_EQ(c.frames, 0); }},
        {"advance just over half a frame", R"({"cmd":"advance","seconds":0.0084})", Cmd::Advance,
         [](const Command& c) { EXPECT_EQ(c.frames, 1); }},
        {"advance an integer", R"({"cmd":"advance","seconds":2})", Cmd::Advance,
         [](const Command& c) { EXPECT_EQ(c.frames, 120); }},
        {"touch off the window is kept as is",
         R"({"cmd":"touch","phase":"move","x":-5,"y":2000.5})", Cmd::Touch,
         [](const Command& c) {
             // A finger may be dragged past the window's edge, so the reader must neither clamp
             // nor refuse such a point. There is still a limit further out: the refusals below
             // hold a y of 1e6.
             EXPECT_EQ(c.phase, eng::TouchPhase::Move);
             EXPECT_FLOAT_EQ(c.x, -5);
             EXPECT_FLOAT_EQ(c.y, 2000.5);
         }},
        {"touch cancel", R"({"cmd":"touch","phase":"cancel","x":1,"y":2})", Cmd::Touch,
         [](const Command& c) { EXPECT_EQ(c.phase, eng::TouchPhase::Cancel); }},
        {"tap", R"({"cmd":"tap","x":384,"y":600.25})", Cmd::Tap,
         [](const Command& c) {
             // Halves and quarters have exact binary forms, so 600.25 passes through a float
             // without loss.
             EXPECT_FLOAT_EQ(c.x, 384);
             EXPECT_FLOAT_EQ(c.y, 600.25);
         }},
        {"back key by name", R"({"cmd":"key","code":"back"})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.keyCode, 6); }},
        {"key by number", R"({"cmd":"key","code":15})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.keyCode, 15); }},
        {"play key by its letter", R"({"cmd":"key","code":"j"})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.playKey, playkeys::Action::Column3); }},
        {"play key by its digit", R"({"cmd":"key","code":"4"})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.playKey, playkeys::Action::Column4); }},
        {"enter", R"({"cmd":"key","code":"enter"})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.playKey, playkeys::Action::Replay); }},
        {"the sound key", R"({"cmd":"key","code":"m"})", Cmd::Key,
         [](const Command& c) { EXPECT_EQ(c.playKey, playkeys::Action::Sound); }},
        {"store_set int", R"({"cmd":"store_set","key":"temp","type":"int","value":-2147483648})",
         Cmd::StoreSet,
         [](const Command& c) {
             // This is the lowest 32-bit value, and the refusals hold 2147483648, one above the
             // highest. The expected number is written with LL because the minus sign is applied
             // to 2147483648, which does not fit a 32-bit int.
             EXPECT_EQ(c.key, "temp");
             EXPECT_EQ(c.type, StoreSetType::Int);
             EXPECT_EQ(c.intValue, -2147483648LL);
         }},
        {"store_set float from a decimal",
         R"({"cmd":"store_set","key":"best_score","type":"float","value":23.7})", Cmd::StoreSet,
         [](const Command& c) {
             EXPECT_EQ(c.type, StoreSetType::Float);
             // Compared exactly rather than with EXPECT_FLOAT_EQ, which lets neighbouring floats
             // pass: the stored value has to be the very float that 23.7f is. The rows near
             // FLT_MAX depend on the same strictness, as they are about which way the last bit
             // rounds.
             EXPECT_EQ(c.floatValue, 23.7f);
         }},
        {"store_set float from an integer",
         R"({"cmd":"store_set","key":"k","type":"float","value":2})", Cmd::StoreSet,
         [](const Command& c) { EXPECT_EQ(c.floatValue, 2.0f); }},
        // Every decimal that rounds to a finite float is one: FLT_MAX as the store writes it
        // and as printf writes it, and just short of the halfway mark to 2^128.
        {"store_set float of FLT_MAX's shortest text",
         R"({"cmd":"store_set","key":"k","type":"float","value":3.4028235e38})", Cmd::StoreSet,
         [](const Command& c) { EXPECT_EQ(c.floatValue, FLT_MAX); }},
        {"store_set float of FLT_MAX's nine digits",
         R"({"cmd":"store_set","key":"k","type":"float","value":-3.4028234e+38})", Cmd::StoreSet,
         [](const Command& c) { EXPECT_EQ(c.floatValue, -FLT_MAX); }},
        {"store_set float just below halfway past FLT_MAX",
         R"({"cmd":"store_set","key":"k","type":"float","value":3.4028235677973362e38})",
         Cmd::StoreSet, [](const Command& c) { EXPECT_EQ(c.floatValue, FLT_MAX); }},
        // Below halfway, though the nearest double is halfway itself (which rounds to 2^128):
        // the digits are rounded to a float once.
        {"store_set float below halfway whose nearest double is halfway",
         R"({"cmd":"store_set","key":"k","type":"float","value":3.4028235677973366e38})",
         Cmd::StoreSet, [](const Command& c) { EXPECT_EQ(c.floatValue, FLT_MAX); }},
        {"store_set float a hair below halfway, every digit written",
         R"({"cmd":"store_set","key":"k","type":"float",)"
         R"("value":-340282356779733661637539395458142568447.99})",
         Cmd::StoreSet, [](const Command& c) { EXPECT_EQ(c.floatValue, -FLT_MAX); }},
        {"store_set absent", R"({"cmd":"store_set","key":"chack_lock_level","type":"absent"})",
         Cmd::StoreSet, [](const Command& c) { EXPECT_EQ(c.type, StoreSetType::Absent); }},
        {"screenshot", R"({"cmd":"screenshot","path":"/tmp/a b.png"})", Cmd::Screenshot,
         [](const Command& c) { EXPECT_EQ(c.path, "/tmp/a b.png"); }},
        {"carriage return of a CRLF script", "{\"cmd\":\"quit\"}\r", Cmd::Quit, nullptr},
        {"spaces around and members of no command ignored", R"(  { "id": 7, "cmd" : "state" }  )",
         Cmd::State, nullptr},
        {"byte-order mark of a script saved by some editors", "\xEF\xBB\xBF{\"cmd\":\"state\"}",
         Cmd::State, nullptr},
        {"escaped command name", R"({"cmd":"tre\u0065"})", Cmd::Tree, nullptr},
    };
    for (const auto& tc : cases) {
        // Adds the row's name to every failure reported during this turn of the loop, including
        // those raised inside the row's check, which would otherwise show only a line in a lambda.
        SCOPED_TRACE(tc.what);
        auto parsed = parseCommand(tc.line);
        // The pointer leads into parsed, so it is good only as long as parsed is neither changed
        // nor destroyed.
        const Command* c = std::get_if<Command>(&parsed);
        // Must be an ASSERT, since c is dereferenced next; it also ends the test, so later rows do
        // not run after such a failure. The message on the right is evaluated only when the
        // assertion fails, which is when parsed does hold a CommandError and std::get does not
        // throw.
        ASSERT_NE(c, nullptr) << std::get<CommandError>(parsed).message;
        EXPECT_EQ(c->cmd, tc.cmd);
        if (tc.check) tc.check(*c);
    }
}

// One line the reader must refuse. reasonPart is a piece of the message, mostly the quoted member
// at fault, so the wording around it can change without touching the table.
struct Refused {
    const char* what;
    std::string line;
    const char* reasonPart;  ///< the reason names what is wrong
};

TEST(CommandReader, RefusesBadLinesWithAReason) {
    // Many rows sit one step past an accepted one: 216001 frames after 216000, or the float
    // 340282356779733661637539395458142568448 after the same number less 0.01. That value is 2^128
    // - 2^103, exactly halfway between FLT_MAX and 2^128; a tie goes to the even neighbour, here
    // 2^128, which no finite float holds. The row with a NUL after the object passes a length of
    // 17, because a std::string built from the bare literal would stop at the NUL and become a
    // valid command. The last row pads by kMaxLineBytes, so it is too long whatever that limit is.
    const Refused cases[] = {
        {"empty line", "", "not JSON"},
        {"plain text", "hello", "not JSON"},
        {"truncated object", R"({"cmd":"sta)", "not JSON"},
        {"two objects on one line", R"({"cmd":"state"}{"cmd":"state"})", "not JSON"},
        {"NaN is not JSON", R"({"cmd":"tap","x":NaN,"y":1})", "not JSON"},
        {"number beyond a double", R"({"cmd":"advance","seconds":1e400})", "not JSON"},
        {"raw bytes", std::string("{\"cmd\":\"st\xff\xfe\"}"), "not JSON"},
        {"NUL byte after the object", std::string("{\"cmd\":\"state\"}\0{", 17), "NUL"},
        {"NUL byte inside a string", std::string("{\"cmd\":\"st\0ate\"}", 17), "NUL"},
        {"array", "[1,2]", "JSON object"},
        {"command name not a string", R"({"cmd":1})", "'cmd'"},
        {"no command name", R"({"n":1})", "missing 'cmd'"},
        {"unknown command", R"({"cmd":"fly"})", "unknown command 'fly'"},
        {"command names are exact", R"({"cmd":"State"})", "unknown command"},
        {"a member twice", R"({"cmd":"frames","n":1,"n":2})", "twice"},
        {"frames without n", R"({"cmd":"frames"})", "missing 'n'"},
        {"negative frames", R"({"cmd":"frames","n":-1})", "'n'"},
        {"frames over the cap", R"({"cmd":"frames","n":216001})", "'n'"},
        {"fractional frames", R"({"cmd":"frames","n":1.5})", "'n'"},
        {"frames as text", R"({"cmd":"frames","n":"5"})", "'n'"},
        {"frames beyond 64 bits", R"({"cmd":"frames","n":99999999999999999999999})", "'n'"},
        {"frames with an exponent", R"({"cmd":"frames","n":1e3})", "'n'"},
        {"negative seconds", R"({"cmd":"advance","seconds":-0.1})", "'seconds'"},
        {"seconds over the cap", R"({"cmd":"advance","seconds":3600.1})", "'seconds'"},
        {"seconds as text", R"({"cmd":"advance","seconds":"1"})", "'seconds'"},
        {"touch without phase", R"({"cmd":"touch","x":1,"y":1})", "missing 'phase'"},
        {"unknown phase", R"({"cmd":"touch","phase":"press","x":1,"y":1})", "'phase'"},
        {"touch without y", R"({"cmd":"touch","phase":"down","x":1})", "missing 'y'"},
        {"tap with text x", R"({"cmd":"tap","x":"1","y":1})", "'x'"},
        {"tap far beyond any window", R"({"cmd":"tap","x":1,"y":1e6})", "'y'"},
        {"tap with null", R"({"cmd":"tap","x":null,"y":1})", "'x'"},
        {"key without code", R"({"cmd":"key"})", "missing 'code'"},
        {"key by an unknown name", R"({"cmd":"key","code":"menu"})", "'code'"},
        {"key by an unknown letter", R"({"cmd":"key","code":"x"})", "'code'"},
        {"a play key in capitals", R"({"cmd":"key","code":"D"})", "'code'"},
        {"a play key's letter twice", R"({"cmd":"key","code":"dd"})", "'code'"},
        {"negative key code", R"({"cmd":"key","code":-1})", "'code'"},
        {"fractional key code", R"({"cmd":"key","code":2.5})", "'code'"},
        {"store_set without key", R"({"cmd":"store_set","type":"int","value":1})", "missing 'key'"},
        {"store_set empty key", R"({"cmd":"store_set","key":"","type":"int","value":1})", "'key'"},
        {"store_set key with NUL", R"({"cmd":"store_set","key":"a\u0000b","type":"int","value":1})",
         "NUL"},
        {"store_set key too long",
         R"({"cmd":"store_set","key":")" + std::string(300, 'k') + R"(","type":"int","value":1})",
         "'key'"},
        {"store_set unknown type", R"({"cmd":"store_set","key":"k","type":"bool","value":1})",
         "'type'"},
        {"store_set int given a fraction",
         R"({"cmd":"store_set","key":"k","type":"int","value":1.5})", "'value'"},
        {"store_set int beyond 32 bits",
         R"({"cmd":"store_set","key":"k","type":"int","value":2147483648})", "'value'"},
        {"store_set int given text", R"({"cmd":"store_set","key":"k","type":"int","value":"2"})",
         "'value'"},
        {"store_set int without value", R"({"cmd":"store_set","key":"k","type":"int"})",
         "missing 'value'"},
        {"store_set float given text",
         R"({"cmd":"store_set","key":"k","type":"float","value":"x"})", "'value'"},
        {"store_set float beyond a float",
         R"({"cmd":"store_set","key":"k","type":"float","value":1e39})", "32-bit"},
        {"store_set float halfway past FLT_MAX (rounds to infinity)",
         R"({"cmd":"store_set","key":"k","type":"float",)"
         R"("value":340282356779733661637539395458142568448})",
         "32-bit"},
        {"store_set float past halfway",
         R"({"cmd":"store_set","key":"k","type":"float","value":3.4028236e38})", "32-bit"},
        {"store_set float of infinity's spelling",
         R"({"cmd":"store_set","key":"k","type":"float","value":Infinity})", "not JSON"},
        {"store_set absent given a value",
         R"({"cmd":"store_set","key":"k","type":"absent","value":0})", "'value'"},
        {"screenshot without path", R"({"cmd":"screenshot"})", "missing 'path'"},
        {"screenshot empty path", R"({"cmd":"screenshot","path":""})", "'path'"},
        {"line over the length limit",
         R"({"cmd":"state","pad":")" + std::string(automation::kMaxLineBytes, 'p') + R"("})",
         "longer than"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        auto parsed = parseCommand(tc.line);
        const CommandError* e = std::get_if<CommandError>(&parsed);
        // A null here means that the line was accepted. The test stops at that row, since the next
        // line reads through e.
        ASSERT_NE(e, nullptr);
        // Looks for the part anywhere in the message and prints the whole message when it is
        // missing, so a line refused for the wrong reason fails as well.
        EXPECT_NE(e->message.find(tc.reasonPart), std::string::npos) << e->message;
    }
}

// A parser that recurses once for each bracket could use up the stack on such input, and that
// would end the whole test program instead of failing one expectation. Coming back from
// parseCommand at all is therefore half of what is tested.
TEST(CommandReader, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string deep(200000, '[');
    // These brackets never close, so the line is bad at any depth and every reason for refusing it
    // will do.
    auto parsed = parseCommand(deep);
    EXPECT_TRUE(std::holds_alternative<CommandError>(parsed));
    // Balanced this time, 200000 characters in all, and so well-formed JSON. The expected reason
    // is the one that the short array [1,2] gets: the reader has to get through the nesting and
    // object to the kind of value, not to its syntax or its depth.
    std::string closed = std::string(100000, '[') + std::string(100000, ']');
    parsed = parseCommand(closed);
    // Has to stop the test on failure, because std::get on the next line throws if parsed holds a
    // Command.
    ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
    EXPECT_NE(std::get<CommandError>(parsed).message.find("JSON object"), std::string::npos);
}

TEST(CommandReader, UnknownCommandNameIsShownShortAndPrintable) {
    // A 3-byte character straddles the cut, and a control character must not reach the answer.
    std::string name = std::string(63, 'a') + "\u20ac" + "\\u0001tail";
    // The two escapes in name are resolved at different times. The compiler turns the first into
    // the three bytes of one character, while the doubled backslash leaves the second as JSON
    // text, which the reader decodes into a single control character.
    auto parsed = parseCommand(R"({"cmd":")" + name + R"("})");
    ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
    const std::string& msg = std::get<CommandError>(parsed).message;
    // Only the 63 letters may remain. The character that the cut falls into goes as a whole, as
    // part of it would be broken UTF-8, and everything after it goes too, with no mark to show
    // that the name was shortened.
    EXPECT_EQ(msg, "unknown command '" + std::string(63, 'a') + "'");
    // The long name loses its control character to the cut, so a short name is needed to show what
    // happens to one that stays: it is replaced by a question mark, not dropped, and 'x?y' keeps
    // its three places.
    auto ctl = parseCommand(R"({"cmd":"x\u0001y"})");
    EXPECT_EQ(std::get<CommandError>(ctl).message, "unknown command 'x?y'");
}

}  // namespace
