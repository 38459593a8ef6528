// Command-line options of the quaverly binary, shared by the window, headless and demo runners.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool headless = false;
    std::string demoDir;                         ///< --demo DIR
    std::optional<uint64_t> seed;                ///< --seed N
    std::string language;                        ///< --language CODE ("" = environment)
    std::string storePath;                       ///< --store PATH ("" = user's data folder)
    std::string assetsDir;                       ///< --assets DIR ("" = built-in default)
    int windowWidth = 768, windowHeight = 1024;  ///< --window WxH
    std::vector<std::string> hostLacks;          ///< --host-lacks NAME,...
    std::string scriptFile;                      ///< --script FILE
    bool quietHost = false;                      ///< --quiet-host: the window shows no host notices
    int readyFd = -1;      ///< --ready-fd FD: the window writes "shown ID" there once it is seen
    bool probeGl = false;  ///< --probe-gl: print the display's GL renderer and stop
    bool help = false;     ///< --help / -h: print optionsUsage() and stop
};

/// The option list that --help prints.
const char* optionsUsage();

/// Parses argv; on a bad option writes one line to stderr and returns nullopt.
std::optional<Options> parseOptions(int argc, char** argv);
