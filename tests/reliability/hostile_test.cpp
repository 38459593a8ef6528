// The game on a hostile machine: stores nested past any stack, stores that are no files at
// all or cannot be opened, images and texts of absurd sizes, a disk that fills up under a
// screenshot. Each launch must start, play on, and leave the player's best scores where
// they were. Launches that used to hang run in a child process with a time limit.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "engine/director.h"
#include "engine/file_io.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "i18n/language_manager.h"
#include "runner/automation_session.h"
#include "tests/reliability/harness.h"

namespace {

using reliability::copyAssets;
using reliability::dump;
using reliability::expectPlaceholder;
using reliability::Game;
using reliability::playOn;
using reliability::ScratchDir;
using reliability::waitForScreen;
using reliability::writeFile;
namespace fs = std::filesystem;

// A player's store after some good games.
constexpr const char* kGoodStore = R"({
  "temp": {"type": "int", "value": 1},
  "best_score": {"type": "float", "value": 12.5},
  "Classic_BG_best_score": {"type": "float", "value": 40},
  "Arcade_best_score": {"type": "int", "value": 321},
  "Time_best_score": {"type": "int", "value": 17},
  "Alert_best_score": {"type": "int", "value": 9}
}
)";

// Reads byte for byte, so results can be compared with what a test wrote. A file that cannot be
// opened gives "", just as an empty one does.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The brackets balance, so the text is well formed and only its depth is unusual: nested(2, "x")
// is "[[x]]" and nested(2) is "[[]]".
std::string nested(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Deeper than any recursive reader's stack survives (about 130,000 levels crashed it).
constexpr std::size_t kDeep = 300000;

// Names beside path that start with its name and then suffix.
std::vector<std::string> beside(const std::string& path, const std::string& suffix) {
    std::vector<std::string> out;
    // For ".../settings.json" and ".corrupt-" this looks for names that begin with
    // "settings.json.corrupt-"; whatever follows is accepted. The order of the results is the
    // directory's own, so callers should rely on the count or on a single match.
    const std::string prefix = fs::path(path).filename().string() + suffix;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

// The store at path holds the bests of kGoodStore ("" if so, else what is wrong).
std::string goodBestsIn(const std::string& path) {
    // Reads the file itself rather than the running store, so a value that exists only in memory
    // does not count.
    const auto values = eng::SettingsStore::readFile(path);
    if (!values) return path + " does not read";
    struct Want {
        const char* key;
        double value;
    };
    // These must stay equal to the numbers in kGoodStore. The comparison below is exact, which
    // works because 12.5 and the whole numbers have exact binary forms.
    const Want wants[] = {{keys::kClassicBest, 12.5},
                          {keys::kClassicPictureBest, 40},
                          {keys::kArcadeBest, 321},
                          {keys::kTimeBest, 17},
                          {keys::kAlertBest, 9}};
    for (const Want& w : wants) {
        auto it = values->find(w.key);
        if (it == values->end()) return std::string(w.key) + " is gone";
        // A best may be stored as a whole number or as a fraction. Both are brought to double, so
        // the check is about the value and not the stored type.
        const double got =
            it->second.type == eng::StoredValue::Type::Int ? it->second.i : it->second.f;
        if (got != w.value)
            return std::string(w.key) + " is " + std::to_string(got) + ", was " +
                   std::to_string(w.value);
    }
    return "";
}

// A launch that blocks for good (on a FIFO, say) must fail the test rather than hang it; no
// launch, on however busy a machine, comes near this.
constexpr int kHangSeconds = 300;

// Runs body in a child process (engine singletons of its own) and waits for it at most
// seconds. Gives what body returned ("" when all went well), or why it never finished.
std::string inChild(const std::function<std::string()>& body, int seconds = kHangSeconds) {
    // The pipe is the one way back from the child: after the fork its memory is a copy, so
    // variables it changes and test expectations that fail there do not reach the parent. That is
    // why body reports by returning text.
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(out[0]);
        // The prefix separates an empty answer, which means success, from a child that died
        // without saying anything. By the time it is put together body has returned, so a Game
        // local to body has already been closed down.
        const std::string said = "done:" + body();
        // _exit ends the child without running the exit handlers or flushing the output buffers it
        // inherited, which would otherwise let it act as a second test runner.
        if (::write(out[1], said.data(), said.size()) < 0) ::_exit(3);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string got;
    // One deadline covers the whole loop. The time left is worked out anew on each turn, so a
    // child that sends its answer in pieces gets no extra time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        // A poll result of 0 means the time ran out with nothing to read. The child is then killed
        // and waited for, so that no zombie stays behind.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(out[0]);
            return "the launch did not finish within " + std::to_string(seconds) + " s";
        }
        char buf[512];
        // A read of 0 bytes comes when the write end is closed everywhere. The parent must
        // therefore close its own copy before the loop, or the end would never be seen. Reading
        // before waitpid also keeps a child with a long answer from blocking on a full pipe.
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without the prefix the child ended before body returned, for example in a crash, and the raw
    // wait status goes into the message. The 5 below is the length of "done:".
    if (got.rfind("done:", 0) != 0) return "the child died, status " + std::to_string(status);
    return got.substr(5);
}

// The launched game plays as far as the mode selection, then writes a best through the
// game's own store calls, which must not reach the file. "" when all of that went so.
std::string playWithoutWriting(Game& game) {
    // Has to be called straight after the launch, while the main screen is running. It returns
    // text instead of using test expectations because it runs inside inChild, where those would be
    // lost.
    if (game.screen() != "MainScreen") return "no main screen" + dump(game);
    if (!game.tapNode("play_button") || !waitForScreen(game, "Main_LevelScreen"))
        return "the play button does not lead on" + dump(game);
    eng::SettingsStore& store = eng::SettingsStore::instance();
    // The new value differs from the 321 of kGoodStore, so a write that did get through would show
    // up in the file.
    store.setInteger(keys::kArcadeBest, 5);
    // Here a flush that reports success is the failure. The value must nevertheless stay readable
    // in memory, so that the player can go on with this session.
    if (store.flush()) return "a flush wrote over the store";
    if (store.getInteger(keys::kArcadeBest) != 5) return "the game lost its own value";
    return "";
}

// Each case spoils either the store or the English texts, launches, and plays to the board.
// Afterwards a spoiled store must be either repaired around the bad entry or set aside whole.
TEST(HostileFiles, FilesNestedPastAnyStackOrTooLargeNeverStopALaunch) {
    struct Case {
        const char* name;
        const char* file;  // "" for the store, else a file of the asset folder
        std::string text;
        const char* logLine;  // a line that must be logged
    };
    // The last '}' closes the outer object, so the extra entry lands after the good ones and
    // starts with a comma. The bests around it are intact and must survive the skipping of "junk".
    std::string deepEntry = kGoodStore;
    deepEntry.insert(deepEntry.rfind('}'), ", \"junk\": " + nested(kDeep));
    // The size cases match only the first digits of the byte count: 2 MiB is 2097152, and with the
    // few hundred bytes of the store or the two of "{}" added it still starts with 2097.
    const Case cases[] = {
        {"a store that is all nesting", "", nested(kDeep), "is corrupt"},
        {"a good store with one entry nested deep", "", deepEntry, "STORE: skipping entry 'junk'"},
        {"a language file that is all nesting", "English.json", nested(kDeep),
         "Language file parsing error!"},
        {"a language text nested deep", "English.json",
         "{\"Classic\": " + nested(kDeep, "\"Classic\"") + ", \"Arcade\": \"Arcade\"}",
         "LANGUAGE: English.json: 1 member(s) not text"},
        {"a store of 2 MiB", "", std::string(2u << 20, ' ') + kGoodStore, "is corrupt (2097"},
        {"a language file of 2 MiB", "English.json", std::string(2u << 20, ' ') + "{}",
         "FILES: 'English.json' not read: 2097"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("deep");
        Game::Config config;
        config.storePath = dir.file("settings.json");
        // With an empty file name the game's own assets are used and the text becomes the store.
        // Otherwise a private copy of the assets is altered and the store starts out absent.
        if (*c.file) {
            config.assetsDir = copyAssets(dir);
            writeFile(config.assetsDir + "/" + c.file, c.text);
        } else {
            writeFile(config.storePath, c.text);
        }
        {
            // The inner block ends this game before its files are examined and before another is
            // launched below, as two games may not live at once.
            Game game(config);
            EXPECT_TRUE(game.logContains(c.logLine)) << dump(game);
            // Holds in every case, including those where the language file is unusable or its
            // "Classic" entry is no text: the caption still comes out as "Classic".
            EXPECT_EQ(LanguageManager::getString("Classic"), "Classic");
            playOn(game);
        }
        // The language cases put nothing in the store beforehand, so there is nothing to compare.
        if (*c.file) continue;
        if (c.text == deepEntry) {
            EXPECT_EQ(goodBestsIn(config.storePath), "");
        } else {
            // Set aside as it was, and the next launch starts from the first-launch values.
            const auto copies = beside(config.storePath, ".corrupt-");
            ASSERT_EQ(copies.size(), 1u);
            // Compared inside EXPECT_TRUE so that a mismatch does not print texts of up to 2 MiB.
            EXPECT_TRUE(slurp(copies[0]) == c.text);
            Game again(config);
            // The 100 is the Classic best a fresh store starts with, so it shows that nothing from
            // the unreadable store was taken over.
            EXPECT_EQ(eng::SettingsStore::instance().getInteger(keys::kClassicBest), 100);
        }
    }
}

// Each case puts something other than a plain file at the store path, launches in a child, and
// then compares the path's own entry with what it was before. A make that returns false skips its
// case, since some kinds need rights the user may not have.
TEST(HostileFiles, AStorePathThatIsNoFileIsLeftAsItIsAndNothingIsWrittenThere) {
    struct Case {
        const char* name;
        std::function<bool(const std::string& path, const ScratchDir& dir)> make;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const std::string& p, const ScratchDir&) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"a socket",
         [](const std::string& p, const ScratchDir&) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // sun_path must also hold the closing zero, so a path exactly as long as the array is
             // already too long for the strcpy below.
             if (p.size() >= sizeof addr.sun_path) return false;
             std::strcpy(addr.sun_path, p.c_str());
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool ok =
                 s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
             // Closing the descriptor does not remove the name that bind created, so the socket
             // stays at the path with nobody listening.
             if (s >= 0) ::close(s);
             return ok;
         }},
        {"a character device (the null device's numbers)",
         [](const std::string& p, const ScratchDir&) {
             // Making a device node usually takes root; for other users the call fails and the
             // case is skipped.
             return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }},
        {"a folder",
         [](const std::string& p, const ScratchDir&) { return fs::create_directory(p); }},
        {"a link to the zero device",
         [](const std::string& p, const ScratchDir&) {
             return ::symlink("/dev/zero", p.c_str()) == 0;
         }},
        {"a link to a good store",
         [](const std::string& p, const ScratchDir& dir) {
             // The link's target is a perfectly good store. That makes it possible to check below
             // that neither the link is replaced nor the file behind it is written.
             writeFile(dir.file("real.json"), kGoodStore);
             return ::symlink(dir.file("real.json").c_str(), p.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("notafile");
        const std::string path = dir.file("settings.json");
        if (!c.make(path, dir)) {
            std::printf("skipped %s: %s\n", c.name, std::strerror(errno));
            continue;
        }
        // lstat describes the entry at the path itself. For the link cases stat would follow the
        // link and miss that the link had been replaced.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // Opening a FIFO that has no other end can block for good, and reading the zero device has
        // no end, so the launch runs under inChild's time limit.
        EXPECT_EQ(inChild([&] {
                      Game::Config config;
                      config.storePath = path;
                      Game game(config);
                      return playWithoutWriting(game);
                  }),
                  "");
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "moved away";
        // A file renamed over the path would have another inode number, and the mode holds the
        // kind of entry as well as its permissions. Together they show that the entry is the one
        // that was made.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(beside(path, ".corrupt").size(), 0u);
        // This file exists just for the link to a good store; a write through the link would have
        // changed its text.
        if (fs::exists(dir.file("real.json"))) {
            EXPECT_EQ(slurp(dir.file("real.json")), kGoodStore);
        }
    }
}

// The store is sound but the launch cannot read it, which must not be taken for corruption. The
// hostile launch happens in a child and the parent then launches normally on the same file.
TEST(HostileFiles, AGoodStoreThatCannotBeOpenedKeepsItsBestsForTheNextLaunch) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir& dir, const std::string& path)> prepare;
        // In the child, before the launch; warmStore is a store of its own to launch on first.
        std::function<std::string(const std::string& warmStore)> becomeHostile;
        // Changing user is possible for root alone, so without root such a case is skipped rather
        // than failed.
        bool needsRoot;
    };
    // Filled in the child after the fork, so the parent's list stays empty. It is static so that
    // the lambdas can use it without capturing it.
    static std::vector<int> spare;
    const Case cases[] = {
        {"no file descriptor left", [](const ScratchDir&, const std::string&) {},
         [](const std::string& warmStore) {
             // The sanitizers' type checks need a pipe the first time they meet a type:
             // a launch with descriptors to spare meets them all first.
             {
                 // The warm launch has a store of its own, so the good store is untouched until
                 // the descriptors have run out.
                 Game::Config config;
                 config.storePath = warmStore;
                 Game warm(config);
             }
             // The lower limit keeps the loop short: descriptor numbers must be below 64, and
             // opening the null device until it fails takes all that are free. The pipe to the
             // parent is already open, so the answer can still be sent.
             rlimit few{64, 64};
             ::setrlimit(RLIMIT_NOFILE, &few);
             for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) spare.push_back(fd);
             return std::string();
         },
         false},
        {"no permission to read it",
         [](const ScratchDir& dir, const std::string& path) {
             ::chmod(dir.path().c_str(), 0755);  // others may look in, not read the store
             ::chmod(path.c_str(), 0);
         },
         [](const std::string&) {
             // The order matters: the user is looked up and the groups are dropped while the
             // process is still root, and setuid comes last because after it the process may no
             // longer change its groups.
             const passwd* nobody = ::getpwnam("nobody");
             if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                 ::setuid(nobody->pw_uid) != 0)
                 return std::string("cannot become nobody");
             return std::string();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped %s: needs root to become another user\n", c.name);
            continue;
        }
        ScratchDir dir("unopenable");
        const std::string path = dir.file("settings.json");
        writeFile(path, kGoodStore);
        // Runs in the parent before the fork and changes only what is on disk. The hostile step
        // changes the process itself and cannot be undone there, so it belongs in the child.
        c.prepare(dir, path);
        EXPECT_EQ(inChild([&] {
                      const std::string why = c.becomeHostile(dir.file("warm.json"));
                      if (!why.empty()) return why;
                      Game::Config config;
                      config.storePath = path;
                      Game game(config);
                      const bool said = game.logContains("cannot be read");
                      // Frees the descriptors before playing on. A flush refused after this is
                      // refused because the store was not read at launch, and not because no
                      // descriptor was left.
                      for (int fd : spare) ::close(fd);
                      if (!said) return "no line said the store cannot be read" + dump(game);
                      return playWithoutWriting(game);
                  }),
                  "");
        ::chmod(path.c_str(), 0600);
        // Byte for byte the same, and not merely the same values, so a rewrite with equal bests
        // would fail too.
        EXPECT_EQ(slurp(path), kGoodStore);
        EXPECT_EQ(beside(path, ".corrupt").size(), 0u);
        Game::Config config;
        config.storePath = path;
        // The obstacle is gone for this launch: the parent never lost its descriptors or its user,
        // and the file's mode has been put back.
        Game next(config);
        EXPECT_EQ(eng::SettingsStore::instance().getInteger(keys::kArcadeBest), 321) << dump(next);
        EXPECT_EQ(goodBestsIn(path), "");
    }
}

// A white PNG of w x h pixels, one bit each: a picture of 20000 x 20000 is some 50 KB.
std::string whitePng(uint32_t w, uint32_t h) {
    // PNG stores its numbers with the highest byte first: 20000, which is 0x4E20, becomes 00 00 4E
    // 20.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // A chunk is the length of its data, a four-letter type, the data and a checksum. The checksum
    // covers type and data but not the length, so body is built first and the length is put before
    // it.
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // After width and height come bit depth 1 and four zeros: greyscale, and the standard
    // compression, filtering and no interlacing. The explicit 5 is needed because a plain C string
    // would end at the first zero.
    png += chunk("IHDR", be32(w) + be32(h) + std::string("\x01\x00\x00\x00\x00", 5));
    z_stream z{};
    deflateInit(&z, 9);
    // One filter byte, then the pixels packed eight to a byte and rounded up. A width of 20000
    // gives 1 + 2500 = 2501 bytes a row, so about 50 MB of rows pass through deflate without being
    // held in memory together.
    std::string row(1 + (w + 7) / 8, '\xff');
    row[0] = 0;  // no filter
    std::string idat;
    unsigned char buf[65536];
    // Runs once more than there are rows. The last turn supplies no input and asks deflate to
    // finish the stream.
    for (uint32_t y = 0; y <= h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves some room.
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
            idat.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    png += chunk("IDAT", idat);
    png += chunk("IEND", "");
    return png;
}

// A PNG whose header claims the size, with a few hundred bytes of pixels after it.
std::string headerOnlyPng(uint32_t w, uint32_t h) {
    std::string png = whitePng(8, 8);
    for (int i = 0; i < 4; ++i) {
        // Width starts at byte 16, after 8 bytes of signature, 4 of length and 4 of type, and
        // height at byte 20. For 65535 the four shifts give 00 00 FF FF.
        png[16 + i] = static_cast<char>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    // The header's checksum, made right again for the claimed size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    // The checksum was taken over 17 bytes from offset 12, the type and the 13 header bytes, so it
    // belongs at 12 + 17 = 29. With the old one a reader could reject the file for its checksum
    // before it ever considered the size.
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

// The play button's image is replaced, so the broken picture is on the first screen. The button
// must still have a box to tap, because playOn goes through it at the end.
TEST(HostileFiles, ImagesClaimingHugeSizesShowThePlaceholderWithoutDecoding) {
    struct Case {
        const char* name;
        std::string png;
        const char* size;  // as the log line gives it
    };
    const Case cases[] = {
        {"a header claiming 65535 x 65535", headerOnlyPng(65535, 65535), "65535x65535"},
        {"a header claiming 2^31-1 square", headerOnlyPng(2147483647, 2147483647),
         "2147483647x2147483647"},
        {"a real 20000 x 20000 picture", whitePng(20000, 20000), "20000x20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("bomb");
        Game::Config config;
        config.storePath = dir.file("settings.json");
        config.assetsDir = copyAssets(dir);
        writeFile(config.assetsDir + "/Main_screen_play.png", c.png);
        Game game(config);
        game.frames(2);
        expectPlaceholder(dir, game, "play_button");
        const std::string line =
            std::string("IMAGE: cannot load 'Main_screen_play.png': ") + c.size;
        // Adds 1 for each log line that starts as expected. Exactly one is wanted even after
        // several frames, so a load retried and logged on every frame would fail.
        int lines = 0;
        for (const std::string& l : game.logs()) lines += l.rfind(line, 0) == 0;
        EXPECT_EQ(lines, 1) << dump(game);
        playOn(game);
    }
}

TEST(HostileFiles, CaptionsOfHundredsOfThousandsOfCharactersAreCut) {
    ScratchDir dir("longtext");
    Game::Config config;
    config.storePath = dir.file("settings.json");
    config.assetsDir = copyAssets(dir);
    // One byte and 100000 accents of two bytes make 200001 bytes, while the other caption is
    // 200000 single-byte letters. The different lengths let the two log lines below be told apart.
    std::string marks = "a";
    for (int i = 0; i < 100000; ++i) marks += "\xCC\x81";  // U+0301, a combining accent
    writeFile(config.assetsDir + "/English.json",
              "{\"Classic\": \"" + std::string(200000, 'W') + "\", \"Arcade\": \"" + marks + "\"}");
    Game game(config);
    ASSERT_TRUE(game.tapNode("play_button"));
    ASSERT_TRUE(waitForScreen(game, "Main_LevelScreen"));
    int cut = 0;
    // A std::function, so that the lambda can call itself by name for the children.
    std::function<void(const eng::Node&)> walk = [&](const eng::Node& n) {
        if (const auto* label = dynamic_cast<const eng::Label*>(&n)) {
            const std::string& text = label->getString();
            EXPECT_LE(text.size(), eng::Label::kMaxTextBytes);
            // Picks out the two long captions by how they begin; the size limit above applies to
            // each label in the scene.
            if (text.rfind("WWWW", 0) == 0 || text.rfind("a\xCC\x81", 0) == 0) {
                ++cut;
                // Cut between characters, never inside the two bytes of an accent.
                EXPECT_TRUE(text.size() == eng::Label::kMaxTextBytes ||
                            text.size() == eng::Label::kMaxTextBytes - 1);
                // 0xCC is the first byte of the accent, so a text ending in it was cut in half.
                // After the leading "a" whole accents end at odd lengths, which is why a cut may
                // have to stop one byte short of the limit; the W text can fill it exactly.
                EXPECT_NE(static_cast<unsigned char>(text.back()), 0xCC);
            }
        }
        for (const eng::Node* child : n.getChildren()) walk(*child);
    };
    walk(*eng::Director::instance().getRunningScene());
    // Both captions must have been found, as otherwise the checks inside the walk would pass
    // without having looked at them.
    EXPECT_EQ(cut, 2);
    EXPECT_TRUE(game.logContains("TEXT: a label's text of 200000 bytes is cut")) << dump(game);
    EXPECT_TRUE(game.logContains("TEXT: a label's text of 200001 bytes is cut")) << dump(game);
    // The screen still draws.
    auto renderer = eng::Renderer::createSoftware(768, 1024);
    renderer->draw(eng::Director::instance().getRunningScene());
    EXPECT_TRUE(renderer->savePng(dir.file("frame.png")));
    // playOn starts from the main screen, so the game has to leave the mode selection first.
    game.key(eng::KeyCode::Back);
    ASSERT_TRUE(waitForScreen(game, "MainScreen"));
    playOn(game);
}

// ---- a disk that fills up -------------------------------------------------------------

long gWritten = 0;
// Shared by the write functions below, which are plain functions and can carry no state of their
// own. The count runs across files and calls, so a test sets both values before it installs one of
// them.
long gFullAfter = 0;

// Accepts bytes up to the limit and then fails, without passing any of them on to the file. With a
// limit of 4096 a first write of 10000 bytes is answered with 4096 and the next with ENOSPC; with
// a limit of 0 the first one fails.
ssize_t fullDisk(int, const void*, size_t size) {
    if (gWritten >= gFullAfter) {
        errno = ENOSPC;
        return -1;
    }
    const long n = std::min<long>(static_cast<long>(size), gFullAfter - gWritten);
    gWritten += n;
    return n;
}

ssize_t brokenDisk(int, const void*, size_t) {
    errno = EIO;
    return -1;
}

// Writes of 100 bytes at the most, every one of them real.
ssize_t slowDisk(int fd, const void* data, size_t size) {
    // A write of 250 bytes takes three calls, of 100, 100 and 50, so a caller that ignores the
    // returned count would lose the rest.
    return ::write(fd, data, std::min<size_t>(size, 100));
}

struct Answer {
    bool ok;
    std::string text;
};

// Sends one command line to the session and judges it by how the reply starts. The full reply is
// kept for failure messages, and the quit flag is not passed on.
Answer ask(automation::Session& session, const std::string& line) {
    bool quit = false;
    const std::string text = session.answer(line, quit);
    return {text.rfind("{\"ok\":true", 0) == 0, text};
}

// A lock file the player cannot open (left by a run as root) holds the store back: the
// game reads the player's bests and writes nothing without the lock.
TEST(HostileFiles, ALockFileThePlayerCannotOpenHoldsTheStoreBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ScratchDir dir("rootlock");
    ::chmod(dir.path().c_str(), 0777);
    // Folder and store are open to everyone, so the lock file's mode is the one thing in the other
    // user's way. Without that, a refused write could have another cause.
    const std::string path = dir.file("settings.json");
    writeFile(path, kGoodStore);
    ::chmod(path.c_str(), 0666);
    writeFile(path + ".lock", "");
    ::chmod((path + ".lock").c_str(), 0600);  // root's
    EXPECT_EQ(inChild(
                  [&] {
                      // Done in the child because root cannot be regained afterwards, and the
                      // parent still needs to read and clean up the folder.
                      const passwd* nobody = ::getpwnam("nobody");
                      if (!nobody || ::setgroups(0, nullptr) != 0 ||
                          ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                          return std::string("cannot become nobody");
                      Game::Config config;
                      config.storePath = path;
                      Game game(config);
                      if (!game.logContains("cannot lock")) return "no line said so" + dump(game);
                      // 321 comes from kGoodStore: being without the lock must stop the writing
                      // but not the reading.
                      if (eng::SettingsStore::instance().getInteger(keys::kArcadeBest) != 321)
                          return std::string("the player's bests were not read");
                      return playWithoutWriting(game);
                  },
                  60),
              "");
    EXPECT_EQ(slurp(path), kGoodStore);
}

// Runs a screenshot and a store write through a replaced write call. Where the writes fail, both
// commands must report it and leave the old files whole with no temporary file beside them; where
// they are merely short, both must succeed.
TEST(HostileFiles, AFullDiskFailsTheScreenshotAndTheFlushAndLeavesTheOldFiles) {
    struct Case {
        const char* name;
        eng::io::WriteFn write;
        long fullAfter;
        bool fits;  // the writes all land in the end
    };
    const Case cases[] = {
        {"full from the first byte", fullDisk, 0, false},
        {"full after 4 KB", fullDisk, 4096, false},
        {"an I/O error", brokenDisk, 0, false},
        {"writes cut short but all landing", slowDisk, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("fulldisk");
        const std::string store = dir.file("settings.json");
        writeFile(store, kGoodStore);
        const std::string shot = dir.file("shot.png");
        writeFile(shot, "an older picture");
        Options opts;
        opts.headless = true;
        opts.storePath = store;
        // The session starts while writes are still real, so the failures hit the two commands
        // below and not the launch.
        automation::Session session(opts);
        gWritten = 0;
        gFullAfter = c.fullAfter;
        eng::io::setWriteForTests(c.write);
        const Answer picture = ask(session, R"({"cmd":"screenshot","path":")" + shot + "\"}");
        // In the 4 KB case the screenshot has already used up the allowance, so this write fails
        // from its first byte.
        const Answer set =
            ask(session, R"({"cmd":"store_set","key":"Arcade_best_score","type":"int","value":1})");
        // Real writes are put back before the results are checked, since the later commands and
        // the next case's files need them.
        eng::io::setWriteForTests(nullptr);
        EXPECT_EQ(picture.ok, c.fits) << picture.text;
        EXPECT_EQ(set.ok, c.fits) << set.text;
        EXPECT_EQ(beside(shot, ".tmp").size() + beside(store, ".tmp").size(), 0u)
            << "a temporary file was left";
        if (c.fits) {
            // Decoding the picture proves that the pieces were joined in full and in order, which
            // a successful reply alone would not.
            SDL_Surface* back = IMG_Load(shot.c_str());
            ASSERT_NE(back, nullptr) << "the picture does not read back";
            EXPECT_EQ(back->w, 768);
            SDL_FreeSurface(back);
            continue;
        }
        EXPECT_EQ(slurp(shot), "an older picture");
        EXPECT_EQ(slurp(store), kGoodStore);
        // Room again: both work, and the value the failed write was given is kept.
        EXPECT_TRUE(ask(session, R"({"cmd":"screenshot","path":")" + shot + "\"}").ok);
        // Sets an unrelated key on purpose. The Arcade best is not sent again, so finding 1 in the
        // file below shows that the failed flush kept it in memory and this one wrote it.
        EXPECT_TRUE(ask(session, R"({"cmd":"store_set","key":"x","type":"int","value":1})").ok);
        const auto values = eng::SettingsStore::readFile(store);
        ASSERT_TRUE(values.has_value());
        EXPECT_EQ(values->at(keys::kArcadeBest).i, 1);
        // A best that no command touched must come through the failed and the repeated write
        // unchanged.
        EXPECT_EQ(values->at(keys::kTimeBest).i, 17);
    }
}

// Killed mid-write: the process dies with a part of the picture written.
ssize_t killingDisk(int fd, const void* data, size_t size) {
    // The first call really writes up to 1000 bytes and the second ends the process. SIGKILL
    // cannot be caught, so no destructor or handler gets a chance to remove a half-written file.
    if (gWritten > 0) ::raise(SIGKILL);
    gWritten += static_cast<long>(std::min<size_t>(size, 1000));
    return ::write(fd, data, std::min<size_t>(size, 1000));
}

TEST(HostileFiles, AScreenshotKilledMidWriteLeavesNoFileBehind) {
    ScratchDir dir("killedshot");
    const std::string shot = dir.file("shot.png");
    writeFile(shot, "an older picture");
    // Forked before any game starts: the child dies by its own hand, mid-write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Options opts;
        opts.headless = true;
        opts.storePath = dir.file("settings.json");
        automation::Session session(opts);
        // The counter is cleared and the function installed after the launch, so that the first
        // write counted is the screenshot's own.
        gWritten = 0;
        eng::io::setWriteForTests(killingDisk);
        ask(session, R"({"cmd":"screenshot","path":")" + shot + "\"}");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Guards the checks that follow: a child that reached _exit(0) was not killed mid-write, and
    // finding no leftovers would then prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(beside(shot, ".tmp"), std::vector<std::string>{});
    EXPECT_EQ(slurp(shot), "an older picture");
}

// A PNG of a few pixels whose image data inflates to far more than they hold: extraMiB
// mebibytes of zeros after the rows, some 64 KB of file a 64 MiB.
std::string inflatingPng(uint32_t extraMiB) {
    std::string png = whitePng(8, 8);
    // The type stands four bytes into its chunk, after the length, so stepping back four gives the
    // start of the chunk and the end of the header part to keep.
    const std::size_t idat = png.find("IDAT") - 4;
    std::string rows;
    // Each row is a zero filter byte and one byte of eight white pixels, so the picture needs just
    // 16 bytes of inflated data.
    for (int y = 0; y < 8; ++y) rows += std::string("\x00\xff", 2);
    z_stream z{};
    deflateInit(&z, 9);
    std::string packed;
    unsigned char buf[65536];
    const std::string zeros(1u << 20, '\0');
    // Part 0 is the rows, the next extraMiB parts are 1 MiB of zeros each, and the last finishes
    // the stream. For 64 that is 66 turns and 16 + 64 * 1048576 = 67108880 inflated bytes.
    for (uint32_t part = 0; part <= extraMiB + 1; ++part) {
        const std::string& in = part == 0 ? rows : zeros;
        const bool last = part == extraMiB + 1;
        // The cast is there because zlib's next_in is not const by default; deflate does not
        // change its input.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(in.size());
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const std::string body = "IDAT" + packed;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    // The new chunk has a correct length and checksum, so the file is well formed at chunk level
    // and differs from a normal one just in how much its data inflates to.
    std::string out = png.substr(0, idat) + be32(static_cast<uint32_t>(packed.size())) + body +
                      be32(static_cast<uint32_t>(crc));
    out += png.substr(png.find("IEND") - 4);
    return out;
}

// Here the header is honest about 8 x 8 pixels, so a check of the claimed size cannot catch it.
// The picture must be refused for its data, once, and the game must go on with the placeholder.
TEST(HostileFiles, AnImageWhoseDataInflatesPastItsSizeShowsThePlaceholder) {
    ScratchDir dir("inflate");
    Game::Config config;
    config.storePath = dir.file("settings.json");
    config.assetsDir = copyAssets(dir);
    writeFile(config.assetsDir + "/Main_screen_play.png", inflatingPng(64));
    Game game(config);
    game.frames(2);
    expectPlaceholder(dir, game, "play_button");
    int lines = 0;
    for (const std::string& l : game.logs())
        lines += l.rfind("IMAGE: cannot load 'Main_screen_play.png': 8x8 pixels", 0) == 0;
    EXPECT_EQ(lines, 1) << dump(game);
    playOn(game);
}

}  // namespace
