/*
 * Turns argv into an Options value, or into one refusal line on stderr and nullopt. parseOptions
 * walks the arguments and looks each one up in kOptions, a table that gives either a bool to set
 * or a parser for the option's value. The parsers write into Options themselves and answer with
 * text, empty for success, so the reporting of failures stays in parseOptions. The clash of two
 * modes is checked after the walk, when their order no longer matters.
 */
#include "runner/options.h"

#include <cstdio>
#include <string_view>

namespace {

// Large enough for any real display, small enough that a screenshot surface of
// width x height x 4 bytes stays sane.
constexpr uint64_t kMaxWindowSide = 8192;

// Accepts decimal digits alone: a sign, a space or an empty text fails, and out is written only on
// success.
bool parseUnsigned(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, since unsigned arithmetic would wrap silently. With v
        // at 1844674407370955161, a digit 5 gives the limit 1844674407370955161 and passes, making
        // the largest uint64_t; a digit 6 lowers the limit to 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

std::string parseWindow(std::string_view text, Options& o) {
    const std::string why = "--window needs WxH with each side from 1 to " +
                            std::to_string(kMaxWindowSide) + ", not '" + std::string(text) + "'";
    // Splits at the first x: '640x480' gives 640 and 480, while '640x480x2' leaves '480x2' for the
    // height, which parseUnsigned refuses. A missing side, as in 'x480' or '640x', becomes an
    // empty text and fails too.
    const std::size_t x = text.find_first_of("xX");
    uint64_t w = 0, h = 0;
    if (x == std::string_view::npos || !parseUnsigned(text.substr(0, x), w) ||
        !parseUnsigned(text.substr(x + 1), h) || w < 1 || h < 1 || w > kMaxWindowSide ||
        h > kMaxWindowSide)
        return why;
    // Written only once both sides have passed, so a refused text never leaves half a size behind.
    o.windowWidth = static_cast<int>(w);
    o.windowHeight = static_cast<int>(h);
    return "";
}

std::string parseSeed(std::string_view text, Options& o) {
    uint64_t seed = 0;
    if (!parseUnsigned(text, seed))
        return "--seed needs a whole number from 0 to 18446744073709551615, not '" +
               std::string(text) + "'";
    o.seed = seed;
    return "";
}

// Appends, so a repeated --host-lacks extends the list, where other options with a value keep the
// last one given. Empty names are dropped: 'A,,B,' yields A and B, and an empty text adds nothing.
std::string parseHostLacks(std::string_view text, Options& o) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        if (!name.empty()) o.hostLacks.emplace_back(name);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return "";
}

std::string parseReadyFd(std::string_view text, Options& o) {
    uint64_t fd = 0;
    // 0 to 2 are the standard streams; the line belongs on a descriptor of its own.
    if (!parseUnsigned(text, fd) || fd < 3 || fd > 65535)
        return "--ready-fd needs an open file descriptor from 3 to 65535, not '" +
               std::string(text) + "'";
    o.readyFd = static_cast<int>(fd);
    return "";
}

// Text options that only need a value that is not empty.
template <std::string Options::*Field>
std::string parseText(std::string_view text, Options& o) {
    // The reason leaves out the option's name, because one template serves several options;
    // parseOptions puts the name in front.
    if (text.empty()) return "needs a value";
    o.*Field = std::string(text);
    return "";
}

// An entry sets exactly one of flag and parse. parseOptions tests flag first and otherwise calls
// parse unchecked, so an entry with neither would call through a null pointer.
struct OptionEntry {
    const char* name;
    bool Options::*flag;  ///< set for an option without a value
    std::string (*parse)(std::string_view value, Options& o);  ///< "" or why it failed
};

const OptionEntry kOptions[] = {
    {"--help", &Options::help, nullptr},
    {"-h", &Options::help, nullptr},
    {"--headless", &Options::headless, nullptr},
    {"--demo", nullptr, parseText<&Options::demoDir>},
    {"--seed", nullptr, parseSeed},
    {"--language", nullptr, parseText<&Options::language>},
    {"--store", nullptr, parseText<&Options::storePath>},
    {"--assets", nullptr, parseText<&Options::assetsDir>},
    {"--window", nullptr, parseWindow},
    {"--host-lacks", nullptr, parseHostLacks},
    {"--script", nullptr, parseText<&Options::scriptFile>},
    {"--quiet-host", &Options::quietHost, nullptr},
    {"--ready-fd", nullptr, parseReadyFd},
    {"--probe-gl", &Options::probeGl, nullptr},
};

std::optional<Options> refuse(const std::string& line) {
    std::fprintf(stderr, "quaverly: %s (see quaverly --help)\n", line.c_str());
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
           "  --window WxH         size of the game in pixels (default 768x1024); a window\n"
           "                       keeps the game's portrait shape, with bars, at any size\n"
           "  --host-lacks A,B     the built-in host offers every method except these\n"
           "  --quiet-host         the window shows no notices of the built-in host\n"
           "  --ready-fd FD        window: write \"shown ID\" to FD once the first picture is\n"
           "                       on screen (ID: the X window), then close it\n"
           "  --probe-gl           print the display's GL renderer (the window asks this of\n"
           "                       a helper, so its first picture never waits for it)\n"
           "  --script FILE        headless: read commands from FILE instead of stdin\n"
           "  --help, -h           print this and exit\n"
           "\n"
           "A window that cannot open on the display the environment names ends the game\n"
           "with status 3 (without a display it plays the demo into ./quaverly-demo).\n";
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i], value;
        // "--name=value" as well as "--name value".
        const std::size_t eq = arg.substr(0, 2) == "--" ? arg.find('=') : std::string_view::npos;
        const bool inlineValue = eq != std::string_view::npos;
        if (inlineValue) {
            // Cuts at the first '=' only, so '--store=a=b' has the value 'a=b'. A short option is
            // not split: '-h=1' is looked up whole and is unknown.
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& s : kOptions)
            if (arg == s.name) entry = &s;
        const std::string name(arg);
        if (!entry) return refuse("unknown option '" + std::string(argv[i]) + "'");
        if (entry->flag) {
            if (inlineValue) return refuse("option " + name + " takes no value");
            // Parsing goes on after --help as well, so a bad option later in the line is still
            // refused.
            o.*(entry->flag) = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) return refuse("option " + name + " needs a value");
            value = argv[++i];
        }
        const std::string why = entry->parse(value, o);
        // A parser that names its option itself starts its reason with '--' and is printed as it
        // stands; the others get the name here, so '--store=' reports '--store needs a value'.
        if (!why.empty()) return refuse(why.rfind("--", 0) == 0 ? why : name + " " + why);
    }
    if (o.headless && !o.demoDir.empty()) return refuse("--headless and --demo cannot be combined");
    return o;
}
