/*
 * Turns the command line into an Options value, or into an error message on standard error and an
 * empty result. The parser walks the arguments left to right, splits the --name=value form, and
 * passes numbers and sizes to helpers that write their output once the whole text has proved
 * valid. Errors are printed by one shared helper at the point where they are found, so the caller
 * has nothing to add. A repeated option overwrites its earlier value, except for the host method
 * names, which add up.
 */
#include "desktop/options.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Large enough for any real display, small enough that width * height * 4 bytes of a
// screenshot surface stays sane.
constexpr long kMaxWindowSide = 8192;

// Takes plain decimal digits: a sign, a space or an empty text fails. UINT64_MAX has 20 digits, so
// longer text is refused, even when it is a small number padded with zeros. On failure out is left
// untouched.
bool parseUnsigned(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. With v at
        // 1844674407370955161, a digit 5 reaches exactly UINT64_MAX and passes; a digit 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

// Splits at the first x: 768x1024 gives 768 and 1024, while 1x2x3 fails because 2x3 is not a
// number. On failure w and h keep their defaults.
bool parseWindow(std::string_view text, int& w, int& h) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    uint64_t pw = 0, ph = 0;
    if (!parseUnsigned(text.substr(0, x), pw) || !parseUnsigned(text.substr(x + 1), ph))
        return false;
    // Must come before the casts below: the upper limit guarantees that both sides fit an int.
    if (pw < 1 || ph < 1 || pw > kMaxWindowSide || ph > kMaxWindowSide) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

// Empty pieces are dropped, so "a,,b," yields a and b, and an empty text yields no names.
std::vector<std::string> splitNames(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        // Without a comma, find gives npos and substr takes all the rest, so the last name is
        // stored before the loop breaks.
        std::string_view name = text.substr(0, comma);
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

// The constant false lets a bool helper report and fail in one return statement.
bool fail(const std::string& line) {
    std::fprintf(stderr, "quaverly: %s (see quaverly --help)\n", line.c_str());
    return false;
}

// The same shortcut for parseOptions, whose failure value is an empty optional.
std::optional<Options> none(const std::string& line) {
    fail(line);
    return std::nullopt;
}

}  // namespace

const char* optionsUsage() {
    return "usage: quaverly [--headless | --demo DIR] [options]\n"
           "\n"
           "  (no mode)            play in a window (the demo when there is no display)\n"
           "  --headless           automation mode: JSON command lines in, answer lines out\n"
           "  --demo DIR           play a bot through every screen, writing pictures into DIR\n"
           "\n"
           "  --seed N             fixed random source seeded with N (same N, same game)\n"
           "  --language CODE      device language to report (en, ru, ko, nb, ...)\n"
           "  --store PATH         settings-store file (default: the user's data folder)\n"
           "  --assets DIR         asset folder (default: the built or installed one)\n"
           "  --window WxH         window size in pixels (default 768x1024)\n"
           "  --host-lacks A,B     the built-in host offers every method except these\n"
           "  --script FILE        headless: read commands from FILE instead of stdin\n"
           "  --help, -h           print this and exit\n";
}

// The first error ends the parse. --help does not, so a bad option after it still fails.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inlineValue = false;
        if (arg.substr(0, 2) == "--") {
            // The first equals sign splits, so --store=a=b gives the path a=b. A short -h=1 is not
            // split and ends as an unknown option.
            std::size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inlineValue = true;
            }
        }
        auto flag = [&](bool& target) {
            if (inlineValue) return fail("option " + std::string(arg) + " takes no value");
            target = true;
            return true;
        };
        // Advancing i consumes the next argument, so the loop does not read it as an option; it is
        // taken as it stands, even with leading dashes. An inline value may be empty, which is why
        // the branches below test for that.
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= argc) return fail("option " + std::string(arg) + " needs a value");
            value = argv[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h") {
            if (!flag(o.help)) return std::nullopt;
        } else if (arg == "--headless") {
            if (!flag(o.headless)) return std::nullopt;
        } else if (arg == "--demo") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) return none("--demo needs a folder");
            o.demoDir = value;
        } else if (arg == "--seed") {
            if (!takeValue()) return std::nullopt;
            uint64_t seed = 0;
            if (!parseUnsigned(value, seed))
                return none("--seed needs a whole number from 0 to 18446744073709551615, not '" +
                            std::string(value) + "'");
            o.seed = seed;
        } else if (arg == "--language") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) return none("--language needs a code such as en");
            o.language = value;
        } else if (arg == "--store") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) return none("--store needs a file path");
            o.storePath = value;
        } else if (arg == "--assets") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) return none("--assets needs a folder");
            o.assetsDir = value;
        } else if (arg == "--window") {
            if (!takeValue()) return std::nullopt;
            if (!parseWindow(value, o.windowWidth, o.windowHeight))
                return none("--window needs WxH with each side from 1 to " +
                            std::to_string(kMaxWindowSide) + ", not '" + std::string(value) +
                            "'");
        } else if (arg == "--host-lacks") {
            if (!takeValue()) return std::nullopt;
            for (auto& name : splitNames(value)) o.hostLacks.push_back(std::move(name));
        } else if (arg == "--script") {
            if (!takeValue()) return std::nullopt;
            if (value.empty()) return none("--script needs a file path");
            o.scriptFile = value;
        } else {
            return none("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (o.headless && !o.demoDir.empty())
        return none("--headless and --demo cannot be combined");
    return o;
}
