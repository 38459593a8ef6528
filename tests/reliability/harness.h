// The whole game launched in this process as the headless runner launches it (same start-up,
// silent or sound-card audio), for tests that need every screen: scratch folders, a copy of
// the assets to break, the player's hands (touches at a node's box, keys, background), and
// the log lines and trace events the game produced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runner/bootstrap.h"
#include "engine/node.h"
#include "engine/trace.h"
#include "engine/types.h"

namespace reliability {

/// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Copies the game's asset folder to dir/assets and returns that folder.
std::string copyAssets(const ScratchDir& dir);

struct Event {
    std::string kind;
    std::vector<eng::TraceField> fields;
    std::string text(const char* key) const;
};

/// One launched game. Only one may live at a time (the engine's singletons are shared).
class Game {
public:
    struct Config {
        std::string storePath;
        std::string assetsDir;  ///< "" = the game's own assets
        uint64_t seed = 1;
        AudioOutput audio = AudioOutput::Silent;
        std::string language = "en";
        std::vector<std::string> hostLacks;
        int windowWidth = 768, windowHeight = 1024;  ///< pixels the design area is stretched over
        /// Called with every trace event as it happens (besides keeping it in events()).
        std::function<void(const char* kind, const std::vector<eng::TraceField>&)> onEvent;
        bool keepEvents = true;
    };

    /// Launches and runs the first frame, so that the first screen is running.
    explicit Game(Config config);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    /// Runs n frames; returns how many ran (none while in the background).
    int frames(int n);
    /// The running screen's class name ("" before the first frame).
    std::string screen() const;
    /// The first node of the running scene with this name, depth first; null if none.
    eng::Node* find(const std::string& name) const;
    /// The node's on-screen box in view pixels.
    static eng::Rect box(const eng::Node& node);
    bool touch(eng::TouchPhase phase, eng::Vec2 view);
    /// Down and up at the centre of the named node that shows; false when absent or not
    /// delivered.
    bool tapNode(const std::string& name);
    bool tap(eng::Vec2 view);
    bool key(eng::KeyCode code);
    void background();
    void foreground();

    const std::vector<std::string>& logs() const { return logs_; }
    /// Whether a log line starts with prefix / holds part anywhere.
    bool logged(const std::string& prefix) const;
    bool logContains(const std::string& part) const;
    const std::vector<Event>& events() const { return events_; }
    const Startup& startup() const { return startup_; }

private:
    Config config_;
    Startup startup_;
    std::vector<std::string> logs_;
    std::vector<Event> events_;
};

/// Runs frames until the running screen is named screen, at most limit frames.
bool waitForScreen(Game& game, const std::string& screen, int limit = 240);

/// Replaces the file at path with bytes.
void writeFile(const std::string& path, const std::string& bytes);
/// The game's log lines, for a failure message.
std::string dump(const Game& game);
/// From the main screen to the Classic board, and one black tile tapped there: the game is
/// still playable (test failures if not). onBoard runs once the board is up.
void playOn(Game& game, const std::function<void()>& onBoard = {});
/// The named node has a box a finger can hit, and the missing-image placeholder shows in
/// it (the frame is drawn into dir).
void expectPlaceholder(const ScratchDir& dir, const Game& game, const char* name);

}  // namespace reliability
