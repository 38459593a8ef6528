/*
 * Runs the real game headless inside the test process and gives the tests hands to drive it and
 * eyes to check it. Building a Game clears the process-wide singletons, hooks the log and trace
 * sinks, launches the app and steps one frame; destroying it undoes the hooks. Since that state is
 * shared by the whole process, two Games must not be alive at once. The helpers at the end build
 * on this: one plays a short Classic game, the other draws the running scene to a picture and
 * looks for the placeholder's colours in it.
 */
#include "tests/reliability/harness.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "i18n/language_manager.h"
#include "runner/automation_tree.h"
#include "runner/hands.h"

namespace reliability {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& tag) {
    // mkdtemp overwrites the six X's in place, so it needs this writable string, and tmpl holds
    // the real folder name only after the call.
    std::string tmpl = (fs::temp_directory_path() / ("quaverly-" + tag + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have taken write permission away; give it back so the folder can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder gets its permissions back before increment steps into it; in the other order a
    // locked folder could not be listed. Errors go to ec, because a destructor must not throw.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string copyAssets(const ScratchDir& dir) {
    const fs::path to = dir.path() / "assets";
    // Call this once per scratch folder: without an overwrite option, a second copy throws on the
    // first file that is already there.
    fs::copy(QUAVERLY_ASSET_DIR, to, fs::copy_options::recursive);
    return to.string();
}

// A missing key and a value that is not a string both give "", so callers can compare without
// checking first.
std::string Event::text(const char* key) const {
    for (const auto& f : fields)
        if (std::string(f.key) == key && std::holds_alternative<std::string>(f.value))
            return std::get<std::string>(f.value);
    return "";
}

Game::Game(Config config) : config_(std::move(config)) {
    eng::Director::instance().reset();
    eng::AudioEngine::instance().reset();
    LanguageManager::resetForTests();
    resetSharedState();
    // The sinks go in before startGame so that the launch's own lines and events are caught. Both
    // hold this object's address, so they must be cleared before it dies.
    eng::setLogSink([this](const std::string& line) { logs_.push_back(line); });
    eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
        // With keepEvents off, onEvent still sees each event but nothing is stored, and playOn,
        // which searches the stored events for a note, would fail.
        if (config_.keepEvents) events_.push_back({kind, fields});
        if (config_.onEvent) config_.onEvent(kind, fields);
    });
    Options opts;
    opts.headless = true;
    opts.seed = config_.seed;
    opts.language = config_.language;
    opts.storePath = config_.storePath;
    opts.assetsDir = config_.assetsDir;
    opts.hostLacks = config_.hostLacks;
    opts.windowWidth = config_.windowWidth;
    opts.windowHeight = config_.windowHeight;
    startup_ = startGame(opts, config_.audio);
    eng::Director::instance().stepFrame();
}

Game::~Game() {
    // The game stops while the sinks are still in place, so what it logs on the way out still has
    // somewhere to go.
    stopGame();
    eng::setTraceSink(nullptr);
    eng::setLogSink(nullptr);
    eng::unseedRandom();
    eng::Device::setLanguageOverride("");
}

int Game::frames(int n) { return hands::frames(n); }

std::string Game::screen() const { return hands::screen(); }

eng::Node* Game::find(const std::string& name) const { return hands::find(name); }

eng::Rect Game::box(const eng::Node& node) {
    return automation::viewBox(node, eng::Director::instance().getView());
}

bool Game::touch(eng::TouchPhase phase, eng::Vec2 view) { return hands::touch(phase, view); }

bool Game::tap(eng::Vec2 view) { return hands::tapView(view); }

bool Game::tapNode(const std::string& name) { return hands::tap(name); }

bool Game::key(eng::KeyCode code) { return hands::key(code); }

void Game::background() {
    if (startup_.app) startup_.app->onBackground();
}

void Game::foreground() {
    if (startup_.app) startup_.app->onForeground();
}

bool Game::logged(const std::string& prefix) const {
    for (const std::string& line : logs_)
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool Game::logContains(const std::string& part) const {
    for (const std::string& line : logs_)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

bool waitForScreen(Game&, const std::string& screen, int limit) {
    return hands::waitForScreen(screen, limit);
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes can be read back on
    // return. A failed open is silent.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string dump(const Game& game) {
    std::string out = "\nlog:";
    for (const std::string& line : game.logs()) out += "\n  " + line;
    return out;
}

namespace {

bool anyEffectOf(const Game& game, const std::string& prefix) {
    for (const auto& e : game.events())
        if (e.kind == "effect" && e.text("file").compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

}  // namespace

// From the main screen to the Classic board, and one black tile tapped there: the game is
// still playable. onBoard runs once the board is up.
void playOn(Game& game, const std::function<void()>& onBoard) {
    // A failed ASSERT leaves only this function; a caller that must not go on has to check
    // HasFatalFailure itself.
    ASSERT_EQ(game.screen(), "MainScreen") << dump(game);
    ASSERT_TRUE(hands::enterMode(ModeId::Classic, {0, 0, 2})) << dump(game);
    game.frames(2);
    if (onBoard) onBoard();
    const eng::Node* black = hands::lowestBlackTile();
    ASSERT_NE(black, nullptr) << "no black tile on the board";
    ASSERT_TRUE(game.tapNode(black->getName()));
    game.frames(2);
    EXPECT_TRUE(anyEffectOf(game, "note")) << "the tapped tile played no note" << dump(game);
}

namespace {

// Pixels of the missing-image placeholder (magenta and black checks) inside box.
int placeholderPixels(const ScratchDir& dir, const eng::Rect& box) {
    auto renderer = eng::Renderer::createSoftware(768, 1024);
    renderer->draw(eng::Director::instance().getRunningScene());
    const std::string png = dir.file("frame.png");
    // Each failure returns -1, which falls below the caller's threshold and so fails the test.
    if (!renderer->savePng(png)) return -1;
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (!raw) return -1;
    // The shifts below rely on this fixed layout, whatever format the PNG loaded as.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return -1;
    int count = 0;
    // The box is clipped to the picture: with a height of 1024, a box from y 1000 and 50 high is
    // read from row 1000 to 1023.
    for (int y = std::max(0, int(box.origin.y));
         y < std::min(s->h, int(box.origin.y + box.size.height)); ++y) {
        // Pitch counts bytes and may include padding, so the row is found with a byte pointer
        // before the cast to pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        for (int x = std::max(0, int(box.origin.x));
             x < std::min(s->w, int(box.origin.x + box.size.width)); ++x) {
            const uint32_t p = row[x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Only the magenta checks count: 0xFFFF00FF gives 255, 0, 255 and passes, while black
            // fails on red.
            if (r > 200 && g < 60 && b > 200) ++count;
        }
    }
    SDL_FreeSurface(s);
    return count;
}

}  // namespace

void expectPlaceholder(const ScratchDir& dir, const Game& game, const char* name) {
    const eng::Node* node = game.find(name);
    ASSERT_NE(node, nullptr) << name;
    const eng::Rect box = Game::box(*node);
    EXPECT_GE(box.size.width, 32) << name << ": the placeholder has no size to tap";
    EXPECT_GT(placeholderPixels(dir, box), 100) << name << ": no visible placeholder";
}

}  // namespace reliability
