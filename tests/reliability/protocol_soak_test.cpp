// The automation protocol driven by a careless driver: seeded random command lines, valid
// ones with odd arguments and broken ones (cut short, bytes flipped, numbers too big,
// members missing or of the wrong type, not JSON at all), into the live game through the
// same session the headless runner uses. Every answer must be one JSON object with "ok";
// a refused line must leave the game as it was (screen, frame, input switch, store file);
// and the game must still answer at the end.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runner/automation_session.h"
#include "runner/automation_tree.h"
#include "engine/director.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "tests/reliability/harness.h"

namespace {

using reliability::ScratchDir;

// A file that can't be opened gives an empty string, so a store that does not exist yet compares
// equal to an empty one.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds one command per call of line(). Tap and touch points are taken from the live scene, so
// what it writes depends on the state the earlier answers left as well as on the seed.
class Driver {
public:
    Driver(uint64_t seed, const ScratchDir& dir) : rng_(seed), dir_(dir) {}

    std::string line() {
        std::string l = command();
        // About 35 lines in 100 are damaged. A damaged line can still be a valid command, so the
        // driver makes no promise about which lines are refused.
        if (pick(100) < 35) l = mutate(l);
        return l;
    }

private:
    // Uniform over 0 to n - 1, so n must be at least 1; pick(4) == 0 is true one time in four.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }

    std::string number() {
        // These are pieces of raw JSON put into the command unquoted: "\"7\"" arrives as a string,
        // 1e400 is beyond a double, and 2147483648 is one more than a 32-bit int holds.
        static const char* const odd[] = {"0",    "-1",   "1e400", "-0",    "3.5", "2147483648",
                                          "1e-9", "null", "true",  "\"7\"", "[]",  "{}"};
        if (pick(4) == 0) return odd[pick(static_cast<int>(std::size(odd)))];
        return std::to_string(pick(900));
    }

    // A point on a node of the running screen, or anywhere.
    std::string point() {
        // Collected afresh for every point, because the previous command may have changed the
        // screen.
        std::vector<eng::Rect> boxes;
        collect(eng::Director::instance().getRunningScene(), boxes);
        double x = real(-50, 820), y = real(-50, 1080);
        // With boxes on screen, two points in three are the centre of one: an origin of 100 and a
        // width of 40 give x = 120. The rest keep the random position, which may be negative.
        if (!boxes.empty() && pick(3) != 0) {
            const eng::Rect& b =
                boxes[static_cast<std::size_t>(pick(static_cast<int>(boxes.size())))];
            x = b.origin.x + b.size.width / 2;
            y = b.origin.y + b.size.height / 2;
        }
        return "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y);
    }

    static void collect(const eng::Node* node, std::vector<eng::Rect>& out) {
        // A hidden node cuts off its whole subtree, and a missing scene leaves the list empty,
        // which point() allows for.
        if (!node || !node->isVisible()) return;
        const std::string type = node->typeName();
        if (type == "Sprite" || type == "MenuItem" || type == "Label")
            out.push_back(automation::viewBox(*node, eng::Director::instance().getView()));
        for (const eng::Node* child : node->getChildren()) collect(child, out);
    }

    std::string command() {
        static const char* const phases[] = {"down", "move", "up", "cancel", "hover"};
        // The doubled backslashes leave JSON escapes in the line, so the parser on the other side
        // has to turn them into a newline and accented letters. The pick(7) below must match this
        // array's length.
        static const char* const keys[] = {
            "temp", "best_score", "Arcade_best_score", "chack_lock_level",
            "x",    "\\n",        "\\u00e9t\\u00e9"};
        static const char* const types[] = {"int", "float", "absent", "string"};
        switch (pick(16)) {
            case 0:
            case 1:
                // One time in five the count comes from number(), which is odd one time in four,
                // so about 5 in 100 of these carry an odd value.
                return "{\"cmd\": \"frames\", \"n\": " +
                       (pick(5) ? std::to_string(pick(90)) : number()) + "}";
            case 2:
                return "{\"cmd\": \"advance\", \"seconds\": " +
                       (pick(3) ? std::to_string(real(0, 1.5)) : number()) + "}";
            case 3:
            case 4:
                // The phase is drawn without regard to earlier touches, so a move or an up can
                // come with no down before it.
                return std::string("{\"cmd\": \"touch\", \"phase\": \"") + phases[pick(5)] +
                       "\", " + point() + "}";
            case 5:
            case 6:
            case 7:
                return "{\"cmd\": \"tap\", " + point() + "}";
            case 8:
                return "{\"cmd\": \"key\", \"code\": " +
                       (pick(2) ? std::string("\"back\"") : number()) + "}";
            case 9:
                return pick(2) ? "{\"cmd\": \"background\"}" : "{\"cmd\": \"foreground\"}";
            case 10:
                return "{\"cmd\": \"tree\"}";
            case 11:
                return "{\"cmd\": \"events\"}";
            case 12:
                return pick(2) ? "{\"cmd\": \"store\"}" : "{\"cmd\": \"state\"}";
            case 13: {
                std::string l = std::string("{\"cmd\": \"store_set\", \"key\": \"") +
                                keys[pick(7)] + "\", \"type\": \"" + types[pick(4)] + "\"";
                // One time in four the value is left out. Otherwise it is drawn independently of
                // the type, so "int" may be paired with [] or true.
                if (pick(4)) l += ", \"value\": " + number();
                return l + "}";
            }
            // One line in 160 before damage, about 125 in a default run, and half of those name
            // the folder that should not exist.
            case 14:
                // Rare: a picture costs a whole software frame.
                if (pick(10) == 0)
                    return "{\"cmd\": \"screenshot\", \"path\": \"" +
                           (pick(2) ? dir_.file("shot.png")
                                    : std::string("/no/such/folder/shot.png")) +
                           "\"}";
                return "{\"cmd\": \"state\"}";
            default: {
                static const char* const junk[] = {"",
                                                   " ",
                                                   "{}",
                                                   "[]",
                                                   "null",
                                                   "{\"cmd\": 5}",
                                                   "{\"cmd\": \"quit!\"}",
                                                   "{\"cmd\": \"frames\"}",
                                                   "{\"cmd\": \"tap\", \"x\": 1}",
                                                   "\xff\xfe{",
                                                   "{\"cmd\""};
                return junk[pick(static_cast<int>(std::size(junk)))];
            }
        }
    }

    std::string mutate(std::string l) {
        // Must come first: with an empty line, pick(0) would ask for a range from 0 to -1, which
        // the distribution does not allow.
        if (l.empty()) return "\x01";
        const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(l.size())));
        switch (pick(5)) {
            case 0:
                // The cut falls before the last byte at the latest, and at 0 it leaves an empty
                // line.
                return l.substr(0, at);  // cut short
            case 1:
                l[at] = static_cast<char>(pick(256));
                return l;  // a byte flipped
            case 2:
                l.insert(at, 1, static_cast<char>(pick(256)));
                return l;  // a byte more
            case 3:
                return l + l;  // two objects
            default:
                // The explicit length of 1 matters: a plain "\0" literal would be read as an empty
                // C string and insert nothing.
                l.insert(at, std::string(1, '\0'));
                return l;  // a NUL inside
        }
    }

    std::mt19937_64 rng_;
    // Held by reference, so the directory must outlive the driver.
    const ScratchDir& dir_;
};

struct GameState {
    std::string screen;
    unsigned long long frame;
    bool input;
    std::string store;
    // The store is compared byte for byte, so a rewrite with the same values in another layout
    // counts as a change.
    bool operator==(const GameState& o) const {
        return screen == o.screen && frame == o.frame && input == o.input && store == o.store;
    }
};

GameState stateNow(const std::string& storePath) {
    const eng::Director& d = eng::Director::instance();
    return {d.getRunningScene() ? d.getRunningScene()->screenName() : std::string(), d.frameCount(),
            eng::isInputEnabled(), slurp(storePath)};
}

TEST(ProtocolSoak, CarelessDriverNeverCrashesTheGameAndARefusedLineChangesNothing) {
    const char* env = std::getenv("QUAVERLY_PROTOCOL_LINES");
    // Text that is not a number gives 0 lines, and then both counts checked at the end fail.
    const long lines = env && *env ? std::atol(env) : 20000;
    const char* seedEnv = std::getenv("QUAVERLY_PROTOCOL_SEED");
    const uint64_t seed = seedEnv && *seedEnv ? std::strtoull(seedEnv, nullptr, 10) : 5;
    ScratchDir dir("protocol");
    Options opts;
    opts.headless = true;
    opts.seed = seed;
    opts.storePath = dir.file("settings.json");
    automation::Session session(opts);
    Driver driver(seed, dir);
    long refused = 0;
    for (long i = 0; i < lines; ++i) {
        const std::string line = driver.line();
        // Taken after the line is built and just before it is answered, so any difference comes
        // from the answer alone.
        const GameState before = stateNow(opts.storePath);
        bool quit = false;
        const std::string answer = session.answer(line, quit);
        // The driver never writes a plain quit command; its nearest is "quit!".
        ASSERT_FALSE(quit) << line;
        rapidjson::Document doc;
        doc.Parse(answer.c_str(), answer.size());
        ASSERT_FALSE(doc.HasParseError()) << "answer to " << line << " is not JSON: " << answer;
        // The order matters: HasMember may only be called on an object, and doc["ok"] only on a
        // member that exists.
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("ok") && doc["ok"].IsBool()) << answer;
        if (!doc["ok"].GetBool()) {
            ++refused;
            ASSERT_TRUE(doc.HasMember("error") && doc["error"].IsString() &&
                        doc["error"].GetStringLength() > 0)
                << answer;
            ASSERT_TRUE(stateNow(opts.storePath) == before) << "refused but changed: " << line;
        }
    }
    bool quit = false;
    // A random background command may still be in force, so the game is brought back before frames
    // are asked of it.
    session.answer("{\"cmd\": \"foreground\"}", quit);
    rapidjson::Document last;
    const std::string state = session.answer("{\"cmd\": \"frames\", \"n\": 2}", quit);
    last.Parse(state.c_str(), state.size());
    ASSERT_TRUE(last.IsObject() && last["ok"].GetBool()) << state;
    std::printf("protocol soak: seed %llu, %ld lines, %ld refused, %llu frames run, ended on %s\n",
                static_cast<unsigned long long>(seed), lines, refused,
                eng::Director::instance().frameCount(), stateNow(opts.storePath).screen.c_str());
    // Both kinds of answer must have occurred, or the run proved nothing about one of them.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, lines);
}

}  // namespace
