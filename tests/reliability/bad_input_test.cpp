// Bad input of every kind the game meets outside its code: each gets its one log line and
// the game goes on, from launch to a tapped tile on the Classic board.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "host/admob_helper.h"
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

struct AssetCase {
    const char* name;
    const char* file;  // under the asset folder
    bool garbage;      // replaced by bytes that are no such file, else removed
    AudioOutput audio;
    const char* logLine;          // the start of the line that must appear
    const char* placeholderNode;  // a node that must show the placeholder
    bool onBoard;                 // that node is on the Classic board, else on the main screen
};

TEST(BadInput, BrokenOrMissingAssetsAreLoggedAndTheGamePlaysOn) {
    // The sound cases decode for real, on SDL's device that plays into nothing.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const AssetCase cases[] = {
        {"missing button image", "Main_screen_play.png", false, AudioOutput::Silent,
         "IMAGE: cannot load 'Main_screen_play.png'", "play_button", false},
        {"image that is no PNG", "Main_screen_play.png", true, AudioOutput::Silent,
         "IMAGE: cannot load 'Main_screen_play.png'", "play_button", false},
        {"missing tile image", "White_tile.png", false, AudioOutput::Silent,
         "IMAGE: cannot load 'White_tile.png'", "tile[1]", true},
        {"missing label font", "fonts/Marker Felt.ttf", false, AudioOutput::Silent,
         "TEXT: cannot open font 'fonts/Marker Felt.ttf', using fallback", nullptr, false},
        {"missing tap sound", "Tap sound.mp3", false, AudioOutput::Silent,
         "AUDIO: cannot find 'Tap sound.mp3'", nullptr, false},
        {"broken tap sound", "Tap sound.mp3", true, AudioOutput::SoundCard, "AUDIO: cannot decode",
         nullptr, false},
        {"broken music", "Valentine.mp3", true, AudioOutput::SoundCard, "AUDIO: cannot decode",
         nullptr, false},
        {"missing music", "Valentine.mp3", false, AudioOutput::Silent,
         "AUDIO: cannot find 'Valentine.mp3'", nullptr, false},
    };
    for (const AssetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("asset");
        const std::string assets = copyAssets(dir);
        const std::string target = assets + "/" + c.file;
        if (c.garbage)
            writeFile(target, "this is not what the name says\n");
        else
            fs::remove(target);
        Game::Config config;
        config.storePath = dir.file("settings.json");
        config.assetsDir = assets;
        config.audio = c.audio;
        Game game(config);
        game.frames(2);
        if (c.placeholderNode && !c.onBoard) expectPlaceholder(dir, game, c.placeholderNode);
        // The captions still have words to show, whatever font drew them.
        const eng::Node* caption = game.find("video_caption");
        ASSERT_NE(caption, nullptr);
        EXPECT_GT(Game::box(*caption).size.width, 0);
        playOn(game, [&] {
            if (c.placeholderNode && c.onBoard) expectPlaceholder(dir, game, c.placeholderNode);
        });
        if (::testing::Test::HasFatalFailure()) return;
        // One line, however often the game went on to use the file.
        int lines = 0;
        for (const std::string& line : game.logs()) lines += line.rfind(c.logLine, 0) == 0;
        EXPECT_EQ(lines, 1) << "expected one line starting " << c.logLine << dump(game);
    }
}

TEST(BadInput, AStoreThatCannotBeWrittenIsLoggedAndTheGamePlaysOn) {
    ScratchDir dir("unwritable");
    struct Case {
        const char* name;
        std::function<std::string()> storePath;
        bool needsNonRoot;  // permissions do not stop root
    };
    const Case cases[] = {
        {"folder is a file",
         [&] {
             writeFile(dir.file("plain_file"), "x");
             return dir.file("plain_file/settings.json");
         },
         false},
        {"folder without write permission",
         [&] {
             fs::create_directories(dir.path() / "locked");
             fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return dir.file("locked/settings.json");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        Game::Config config;
        config.storePath = c.storePath();
        Game game(config);
        EXPECT_TRUE(game.logged("STORE: cannot write")) << dump(game);
        // The first-launch values live on in memory.
        EXPECT_EQ(eng::SettingsStore::instance().getInteger(keys::kFirstLaunch), 1);
        EXPECT_EQ(eng::SettingsStore::instance().getInteger(keys::kClassicBest), 100);
        playOn(game);
        EXPECT_FALSE(fs::exists(config.storePath));
    }
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that is no store at all is set aside as it was, and the launch starts from the
// first-launch values.
TEST(BadInput, AFileThatIsNoStoreIsSetAsideAsItWas) {
    struct Case {
        const char* name;
        const char* text;
        const char* logLine;
    };
    const Case cases[] = {
        {"array instead of an object", "[1, 2, 3]\n",
         "is corrupt (not a JSON object); set aside as"},
        {"values without their types", "{\"temp\": 1, \"best_score\": 23.5}\n",
         "none of whose entries is a stored value); set aside as"},
        {"a language file", "{\"Classic\": \"Klassik\", \"Arcade\": \"Arkade\"}\n",
         "none of whose entries is a stored value); set aside as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("shape");
        const std::string path = dir.file("settings.json");
        writeFile(path, c.text);
        Game::Config config;
        config.storePath = path;
        Game game(config);
        EXPECT_TRUE(game.logContains(c.logLine)) << dump(game);
        std::vector<std::string> copies;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0)
                copies.push_back(e.path().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(contentOf(copies[0]), c.text);
        const auto values = eng::SettingsStore::readFile(path);
        ASSERT_TRUE(values.has_value());
        EXPECT_EQ(values->size(), 6u);
        EXPECT_EQ(values->at(keys::kFirstLaunch).i, 1);
        playOn(game);
    }
}

// Entries the store does not understand stay in the file as they were, through the
// launch's writes; a key holding a NUL neither hides nor stands for the key before it.
TEST(BadInput, EntriesTheStoreDoesNotUnderstandAreCarriedThroughEveryWrite) {
    ScratchDir dir("carried");
    const std::string path = dir.file("settings.json");
    writeFile(path,
              "{\"Alert_best_score\": {\"type\": \"int\", \"value\": 7},\n"
              " \"Arcade_best_score\": {\"type\": \"int\", \"value\": 5.0},\n"
              " \"Time_best_score\": {\"type\": \"int\", \"value\": 4294967296},\n"
              " \"best_score\": {\"type\": \"float\", \"value\": 23.5},\n"
              " \"best_score\\u0000x\": {\"type\": \"int\", \"value\": 1},\n"
              " \"Classic_BG_best_score\": {\"type\": \"float\", \"value\": \"12.5\"},\n"
              " \"future_key\": {\"type\": \"colour\", \"value\": [1, 2], \"alpha\": 0.5}}\n");
    Game::Config config;
    config.storePath = path;
    Game game(config);
    EXPECT_TRUE(game.logContains("STORE: skipping entry 'Arcade_best_score'")) << dump(game);
    eng::SettingsStore& store = eng::SettingsStore::instance();
    EXPECT_EQ(store.getInteger(keys::kClassicBest), 23);
    EXPECT_EQ(store.getInteger(keys::kAlertBest), 7);
    // Only the marker was missing.
    EXPECT_EQ(contentOf(path),
              "{\n"
              "  \"Alert_best_score\": {\"type\": \"int\", \"value\": 7},\n"
              "  \"Arcade_best_score\": {\"type\":\"int\",\"value\":5.0},\n"
              "  \"Classic_BG_best_score\": {\"type\":\"float\",\"value\":\"12.5\"},\n"
              "  \"Time_best_score\": {\"type\":\"int\",\"value\":4294967296},\n"
              "  \"best_score\": {\"type\": \"float\", \"value\": 23.5},\n"
              "  \"best_score\\u0000x\": {\"type\":\"int\",\"value\":1},\n"
              "  \"future_key\": {\"type\":\"colour\",\"value\":[1,2],\"alpha\":0.5},\n"
              "  \"temp\": {\"type\": \"int\", \"value\": 1}\n"
              "}\n");
    // A game's own write of a carried key replaces it with the understood value.
    store.setInteger(keys::kArcadeBest, 12);
    ASSERT_TRUE(store.flush());
    EXPECT_NE(contentOf(path).find("\"Arcade_best_score\": {\"type\": \"int\", \"value\": 12}"),
              std::string::npos);
    EXPECT_NE(contentOf(path).find("\"future_key\": {\"type\":\"colour\""), std::string::npos);
    playOn(game);
}

TEST(BadInput, ALanguageFileWithMembersThatAreNotTextShowsTheKeys) {
    ScratchDir dir("language");
    const std::string assets = copyAssets(dir);
    writeFile(assets + "/English.json",
              "{\"Classic\": 5, \"Arcade\": null, \"Time\": [\"Time\"], \"Alert\": \"Alert\"}\n");
    Game::Config config;
    config.storePath = dir.file("settings.json");
    config.assetsDir = assets;
    Game game(config);
    EXPECT_TRUE(game.logged("LANGUAGE: English.json: 3 member(s) not text")) << dump(game);
    ASSERT_TRUE(game.tapNode("play_button"));
    ASSERT_TRUE(waitForScreen(game, "Main_LevelScreen"));
    // The captions show their keys: the player still reads the mode names.
    for (const char* key : {"Classic", "Arcade", "Time"}) {
        SCOPED_TRACE(key);
        bool shown = false;
        std::function<void(const eng::Node&)> walk = [&](const eng::Node& n) {
            if (const auto* label = dynamic_cast<const eng::Label*>(&n))
                if (label->getString() == key) shown = true;
            for (const eng::Node* child : n.getChildren()) walk(*child);
        };
        walk(*eng::Director::instance().getRunningScene());
        EXPECT_TRUE(shown);
    }
    game.key(eng::KeyCode::Back);
    ASSERT_TRUE(waitForScreen(game, "MainScreen"));
    playOn(game);
}

TEST(BadInput, AHostActivityClassThatDoesNotExistTurnsEveryCallIntoANoOp) {
    ScratchDir dir("host");
    Game::Config config;
    config.storePath = dir.file("settings.json");
    Game game(config);
    // The built-in host offers its methods under the name it was installed with; from now
    // on the game asks a class that is not there.
    const char* const real = AppActivityClassName;
    AppActivityClassName = "org/quaverly/NoSuchActivity";
    playOn(game);  // the mode selection screen asks for a full-screen advert on its way
    AppActivityClassName = real;
    EXPECT_TRUE(game.logged("JNI: class not found: org/quaverly/NoSuchActivity")) << dump(game);
    EXPECT_TRUE(game.logged("Android full screen called")) << dump(game);
    int asked = 0, found = 0;
    for (const auto& e : game.events()) {
        if (e.kind != "host" || e.text("class") != "org/quaverly/NoSuchActivity") continue;
        ++asked;
        for (const auto& f : e.fields)
            if (std::string(f.key) == "found" && std::get<bool>(f.value)) ++found;
    }
    EXPECT_GT(asked, 0);
    EXPECT_EQ(found, 0);
}

}  // namespace
