// The window runner on a real X window (the test runs under its own Xvfb): what it shows and
// when, where touches land, the exit dialog, the host's notices and the background. Time is
// the test's own clock, and events are handed to the runner as SDL delivers them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/shared_state.h"
#include "desktop/window.h"
#include "desktop/window_start.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "game/board.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "host/admob_helper.h"
#include "host/builtin_host.h"
#include "runner/bootstrap.h"
#include "runner/hands.h"
#include "runner/options.h"
#include "x_requests.h"

namespace {

namespace fs = std::filesystem;

class WindowRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "run under tests/window/with_xvfb";
        // Keeps SDL from backing the window surface with accelerated rendering; pixels() reads
        // that surface directly. The hint is set before any window or surface exists.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // The process id in the name keeps test processes running side by side out of each other's
        // settings file.
        dir_ = fs::temp_directory_path() / ("quaverly_window_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        opts_.storePath = (dir_ / "settings.json").string();
        opts_.seed = 7;
        opts_.language = "en";
    }

    void TearDown() override {
        // The order matters: the runner was built on both the window and the game's app, so it
        // goes first, then the game, then the window, and SDL's video last of all.
        runner_.reset();
        stopGame();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        std::error_code ec;
        // The error code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        fs::remove_all(dir_, ec);
    }

    // The window as runWindow opens it for opts_, at w x h if given, and its runner: no
    // time has passed yet.
    void launch(int w = 0, int h = 0) {
        int ow = 0, oh = 0;
        openingSize(opts_.windowWidth, opts_.windowHeight, !opts_.quietHost, 0, 0, ow, oh);
        window_ = SDL_CreateWindow("Quaverly", 0, 0, w ? w : ow, h ? h : oh, SDL_WINDOW_RESIZABLE);
        ASSERT_TRUE(window_) << SDL_GetError();
        Startup game = startGame(opts_, AudioOutput::Silent);
        runner_ = std::make_unique<WindowRunner>(window_, game.app, opts_, [this] { return now_; });
        ASSERT_TRUE(runner_->ready());
    }

    void open(int w = 0, int h = 0) {
        launch(w, h);
        step(1);  // the first screen
    }

    void pump() {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) runner_->handle(e);
    }

    // Each frame moves the clock by a sixtieth of a second, then delivers waiting events, then
    // updates, so an event is handled at the time of the frame that follows it. step(60) is one
    // second to the runner, however long it really takes.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            now_ += 1.0 / 60;
            pump();
            runner_->update();
        }
    }

    // Until the server's configure event has reached the runner, however long that takes:
    // its layout is then the one for w x h (ctest's timeout ends a server that never sends it).
    void resize(int w, int h) {
        SDL_SetWindowSize(window_, w, h);
        const WindowLayout want =
            layoutWindow(w, h, gameShape(opts_.windowWidth, opts_.windowHeight), !opts_.quietHost);
        const auto same = [](const PixelRect& a, const PixelRect& b) {
            return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
        };
        for (;;) {
            pump();
            const WindowLayout& got = runner_->layout();
            if (outputSize() == std::make_pair(w, h) && same(got.game, want.game) &&
                same(got.band, want.band))
                break;
            SDL_Delay(1);
        }
        step(1);
    }

    std::pair<int, int> outputSize() const {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        return {w, h};
    }

    void send(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window_);
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        runner_->handle(e);
    }
    void press(SDL_Keycode key) {
        send(SDL_KEYDOWN, key);
        send(SDL_KEYUP, key);
    }

    void mouseButton(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        runner_->handle(e);
    }
    void click(int x, int y) {
        mouseButton(SDL_MOUSEBUTTONDOWN, x, y);
        mouseButton(SDL_MOUSEBUTTONUP, x, y);
    }

    // Tells the runner about a change that the X server never made: the real window keeps its
    // focus and its picture.
    void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window_);
        e.window.event = what;
        runner_->handle(e);
    }

    // A design point (y up) of the game as window coordinates.
    std::pair<int, int> windowPoint(float x, float y) const {
        // Scales by the game's rectangle and adds its corner, flipping y. With the game at (351,
        // 0) and 578 by 771 in size, design point (288, 548) gives x = 351 + 217 = 568 and y = 476
        // * 771 / 1024 = 358.
        const PixelRect& g = runner_->layout().game;
        return {g.x + static_cast<int>(std::lround(x * g.w / 768)),
                g.y + static_cast<int>(std::lround((1024 - y) * g.h / 1024))};
    }

    static std::string screen() {
        const eng::Scene* s = eng::Director::instance().getRunningScene();
        return s ? s->screenName() : "";
    }

    // Counts over the whole log, so a total that stays the same after an action means the action
    // made no such call.
    static int callsTo(const std::string& method) {
        const auto& calls = builtinHostCalls();
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const HostCall& c) { return c.method == method; }));
    }

    // The window's pixels as they are now.
    std::vector<uint32_t> pixels() const {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        std::vector<uint32_t> out;
        if (!s) return out;
        // Rows are found by the pitch, which counts bytes and may be more than the width needs.
        // The copy leaves such padding out, so pixel (x, y) is at y * w + x. It reads four bytes
        // per pixel.
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            out.insert(out.end(), row, row + s->w);
        }
        return out;
    }

    fs::path dir_;
    Options opts_;
    // Owned by the fixture; the runner only borrows it.
    SDL_Window* window_ = nullptr;
    std::unique_ptr<WindowRunner> runner_;
    // The runner's clock, in seconds. step() moves it, and a test may also push it forward by
    // hand.
    double now_ = 100;
};

// ---- drawing only what changed ---------------------------------------------------------

TEST_F(WindowRunnerTest, AStillSceneIsNotDrawnAgainAndAChangeOrAnExposeIs) {
    open();
    auto scene = eng::Scene::create();
    auto* tile = scene->addChild(eng::Sprite::create("White_tile.png"));
    tile->setPosition(300, 400);
    auto* hidden = scene->addChild(eng::Sprite::create("White_tile.png"));
    hidden->setVisible(false);
    eng::Director::instance().replaceScene(std::move(scene));
    // Lets the new scene be drawn before the count is taken; from here on, each further present
    // needs a cause.
    step(3);
    const unsigned long long shown = runner_->presents();
    step(120);
    EXPECT_EQ(runner_->presents(), shown) << "two seconds of a still scene";

    hidden->setPosition(500, 500);
    step(5);
    EXPECT_EQ(runner_->presents(), shown) << "a hidden node moved";

    tile->setPosition(310, 400);
    step(5);
    // Exactly one more over five frames: the move is drawn once, and the four frames after it find
    // nothing new.
    EXPECT_EQ(runner_->presents(), shown + 1) << "a tile moved";

    windowEvent(SDL_WINDOWEVENT_EXPOSED);
    step(5);
    EXPECT_EQ(runner_->presents(), shown + 2) << "the window lost its picture";
}

// A step's picture goes out a steady delay after the step, not when its drawing ended; a
// change between steps (as input makes) is drawn with the next step, not on its own.
TEST_F(WindowRunnerTest, AStepsPictureWaitsForItsTimeAndAChangeBetweenStepsForTheNextStep) {
    open();
    auto scene = eng::Scene::create();
    auto* tile = scene->addChild(eng::Sprite::create("White_tile.png"));
    tile->setPosition(300, 400);
    eng::Director::instance().replaceScene(std::move(scene));
    step(3);
    const unsigned long long drawn = runner_->draws(), shown = runner_->presents();

    tile->setPosition(310, 400);
    runner_->update();
    EXPECT_EQ(runner_->draws(), drawn) << "no step is due yet";

    now_ += 1.5 / 60;
    runner_->update();
    EXPECT_EQ(runner_->draws(), drawn + 1) << "drawn for the step";
    EXPECT_EQ(runner_->presents(), shown) << "held for its time";
    const double wait = runner_->idleSeconds();
    EXPECT_GT(wait, 0) << "the loop wakes for the show";
    EXPECT_LE(wait, 1.0 / 60 - ShowDelay::kRoom) << "shown before the next step";

    now_ += wait;
    runner_->update();
    EXPECT_EQ(runner_->presents(), shown + 1) << "shown at its time";
    EXPECT_EQ(runner_->draws(), drawn + 1) << "and not drawn again";
}

// The first picture is the first screen's, drawn at once: not the view's bare clear colour
// with the screen a frame interval behind it.
TEST_F(WindowRunnerTest, TheFirstPictureIsTheFirstScreens) {
    launch();
    runner_->update();
    ASSERT_EQ(runner_->presents(), 1u);
    EXPECT_EQ(screen(), "MainScreen");
    const PixelRect& game = runner_->layout().game;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> all = pixels();
    const uint32_t slate = SDL_MapRGB(s->format, 88, 98, 128) & 0xFFFFFF;
    long inGame = 0, bare = 0;
    for (int y = game.y; y < game.y + game.h; ++y)
        for (int x = game.x; x < game.x + game.w; ++x) {
            ++inGame;
            if ((all[static_cast<size_t>(y) * static_cast<size_t>(s->w) + static_cast<size_t>(x)] &
                 0xFFFFFF) == slate)
                ++bare;
        }
    // Between the tiles the slate shows; the tiles and buttons cover most of the game.
    EXPECT_LT(bare * 4, inGame) << bare << " of " << inGame << " pixels are the bare clear colour";
}

TEST_F(WindowRunnerTest, TheMainScreensPulseIsDrawnEveryFrame) {
    open();
    step(30);
    const unsigned long long before = runner_->presents();
    step(60);
    EXPECT_GE(runner_->presents(), before + 55);
}

#if defined(__SANITIZE_ADDRESS__)
// llvmpipe compiles its shaders with LLVM, which registers their unwind tables under the
// unwinder's lock; the sanitizer, asked for full stacks (lsan.supp's options), unwinds from
// inside that lock and the process deadlocks. The GPU case runs in the plain build only.
constexpr bool kSoftwareGlDrawsHere = false;
#else
constexpr bool kSoftwareGlDrawsHere = true;
#endif

// The window starts in software and moves to the GPU only when the GL probe names a real
// one. Xvfb's GL (Mesa's llvmpipe) stands in for a GPU under a GPU's name: the move itself,
// the window SDL makes again for GL and drawing on after it, is what must hold.
TEST_F(WindowRunnerTest, TheWindowMovesToTheGpuOnlyWhenTheProbeNamesOne) {
    struct Case {
        const char* gl;
        bool gpu;
    };
    for (const Case& c : {Case{"", false}, Case{"llvmpipe (LLVM 15.0.6, 256 bits)", false},
                          Case{"Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", true}}) {
        SCOPED_TRACE(c.gl);
        if (c.gpu && !kSoftwareGlDrawsHere) {
            std::printf("skipped the move to the GPU: GL on llvmpipe deadlocks the sanitizers\n");
            continue;
        }
        open();
        EXPECT_EQ(SDL_GetRenderer(window_), nullptr) << "the first picture is software's";
        runner_->useGpuIfThere(c.gl);
        ASSERT_TRUE(runner_->ready());
        EXPECT_EQ(SDL_GetRenderer(window_) != nullptr, c.gpu);
        const unsigned long long before = runner_->presents();
        step(10);
        EXPECT_GE(runner_->presents(), before + 9) << "the main screen's pulse goes on";
        resize(1280, 800);
        EXPECT_EQ(runner_->layout().game.h, 800 - runner_->layout().band.h);
        runner_.reset();
        stopGame();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

// ---- shape and touches ------------------------------------------------------------------

TEST_F(WindowRunnerTest, TheGameKeepsItsShapeAndTouchesLandWhereItIsDrawn) {
    open();
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{1280, 800}, Case{500, 1100}, Case{768, 1062}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        resize(c.w, c.h);
        const WindowLayout& l = runner_->layout();
        // The sides are whole pixels, so the ratio can miss 0.75 by a little; the tolerance is
        // what one pixel of width makes. 578 / 771 is 0.7497, off by 0.0003 where 0.0013 is
        // allowed.
        EXPECT_NEAR(static_cast<double>(l.game.w) / l.game.h, 0.75, 1.0 / l.game.h);
        // The game is as large as it can be: it fills either the window's width or all the height
        // above the band.
        EXPECT_TRUE(l.game.w == c.w || l.game.h == c.h - l.band.h);
        EXPECT_EQ(l.band.y + l.band.h, c.h);
        EXPECT_LE(l.game.y + l.game.h, l.band.y);
        // The engine's own view must agree with the layout, or touches would be scaled by a
        // different size than the picture.
        const eng::Size frame = eng::Director::instance().getView()->getFrameSize();
        EXPECT_EQ(frame.width, l.game.w);
        EXPECT_EQ(frame.height, l.game.h);
    }
    resize(1280, 800);
    ASSERT_EQ(screen(), "MainScreen");
    step(70);  // the main screen takes keys and touches a second after it is shown
    // Left of the game, level with the play button: the bar, where nothing is drawn.
    const auto [playX, playY] = windowPoint(288, 548);
    // Half of the game's left edge is the middle of the side bar. The window is made wide above so
    // that there is such a bar; this click must do nothing, while the next one, at the same
    // height, opens the level screen.
    click(runner_->layout().game.x / 2, playY);
    step(2);
    EXPECT_EQ(screen(), "MainScreen");
    click(playX, playY);
    step(2);
    EXPECT_EQ(screen(), "Main_LevelScreen");
}

// ---- the exit dialog --------------------------------------------------------------------

TEST_F(WindowRunnerTest, BackOnTheMainScreenOpensTheDialogAndItsQuitEndsTheGame) {
    open();
    step(70);
    press(SDLK_ESCAPE);
    step(1);
    ASSERT_TRUE(runner_->dialog().isOpen());
    EXPECT_EQ(callsTo("extiDialog"), 1);
    EXPECT_EQ(screen(), "MainScreen");

    press(SDLK_ESCAPE);  // Stay; its release must not open the dialog again
    step(2);
    EXPECT_FALSE(runner_->dialog().isOpen());
    EXPECT_EQ(callsTo("extiDialog"), 1);

    press(SDLK_BACKSPACE);
    step(1);
    ASSERT_TRUE(runner_->dialog().isOpen());
    press(SDLK_RETURN);  // Stay is focused
    // Checked with no step between: the dialog acts on the key press itself, not on the next
    // frame.
    EXPECT_FALSE(runner_->finished());
    EXPECT_FALSE(runner_->dialog().isOpen());

    press(SDLK_ESCAPE);
    step(1);
    // Moves the focus from Stay to Quit. That alone ends nothing; it takes Return to choose.
    press(SDLK_LEFT);
    EXPECT_FALSE(runner_->finished());
    press(SDLK_RETURN);
    EXPECT_TRUE(runner_->finished());
}

// A request the server refuses (here one on a window that is not there, as at a shutdown
// that meets a window already gone) is a log line: Xlib's own handler would end the game
// with status 1 after the player's Quit.
TEST_F(WindowRunnerTest, AnXErrorIsALogLineAndTheGameGoesOn) {
    open();
    logXErrors();
    std::vector<std::string> lines;
    eng::setLogSink([&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(destroyAWindowThatIsNotThere(window_));
    eng::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WINDOW: the X server refused request 4.0 (BadWindow", 0), 0u)
        << lines[0];
    const unsigned long long before = runner_->presents();
    step(3);
    EXPECT_GT(runner_->presents(), before) << "the game draws on";
}

// SDL's video puts back, as it stops, the handler it found at its start: a wake-up it sends
// to a window already gone while the game quits must still be a log line, not Xlib's exit
// with status 1. So the game's handler goes in first, and is the one left after the video.
TEST(XErrorsTest, TheHandlerPutInBeforeTheVideoIsStillThereAfterIt) {
    logXErrors();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (driver != "x11") GTEST_SKIP() << "not on X (" << driver << ")";
    EXPECT_TRUE(xErrorsAreLogged()) << "SDL's video put back another handler as it stopped";
}

TEST_F(WindowRunnerTest, TheDialogTakesTheMouseAndKeepsItFromTheGame) {
    open(1280, 800);
    step(70);
    press(SDLK_ESCAPE);
    step(1);
    ASSERT_TRUE(runner_->dialog().isOpen());
    const int outputH = outputSize().second;
    // The button's rectangle has y up from the window's bottom, mouse events have y down from its
    // top, hence the subtraction from the height.
    auto centre = [&](ExitDialog::Choice which) {
        const eng::Rect r = runner_->dialog().buttonRect(which);
        return std::make_pair(static_cast<int>(r.minX() + r.size.width / 2),
                              outputH - static_cast<int>(r.minY() + r.size.height / 2));
    };
    // The play button lies under the dialog's shade: the game does not see the click.
    const auto [playX, playY] = windowPoint(288, 548);
    click(playX, playY);
    step(2);
    EXPECT_EQ(screen(), "MainScreen");
    EXPECT_TRUE(runner_->dialog().isOpen());

    const auto [stayX, stayY] = centre(ExitDialog::Choice::Stay);
    click(stayX, stayY);
    EXPECT_FALSE(runner_->dialog().isOpen());
    EXPECT_FALSE(runner_->finished());

    // The pointer over Quit focuses it, for Enter to take.
    press(SDLK_ESCAPE);
    step(1);
    const auto [quitX, quitY] = centre(ExitDialog::Choice::Quit);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(window_);
    move.motion.x = quitX;
    move.motion.y = quitY;
    runner_->handle(move);
    EXPECT_EQ(runner_->dialog().focused(), ExitDialog::Choice::Quit);
    // Escape means Stay even while Quit has the focus, so the dialog closes and the game goes on.
    press(SDLK_ESCAPE);  // Stay
    step(1);

    press(SDLK_ESCAPE);
    step(1);
    // The point was worked out when the dialog was last open; it still holds because the window
    // has not changed size.
    click(quitX, quitY);
    EXPECT_TRUE(runner_->finished());
}

// The main screen's leaderboard button opens the computer's own leaderboard over the game;
// Escape, the back key and a click each close it, and nothing under it hears of them: no
// exit dialog from Escape's release, no play button from the click.
TEST_F(WindowRunnerTest, TheLeaderboardButtonOpensTheCardAndEscapeBackOrAClickClosesIt) {
    open(1280, 800);
    step(70);
    const auto [boardX, boardY] = windowPoint(68, 957);
    const auto [playX, playY] = windowPoint(288, 548);
    const std::function<void()> closers[] = {
        [&] { press(SDLK_ESCAPE); },
        [&] { press(SDLK_AC_BACK); },
        [&] { click(playX, playY); },
    };
    int opened = 0;
    for (const auto& close : closers) {
        SCOPED_TRACE(opened);
        click(boardX, boardY);
        step(2);
        ++opened;
        ASSERT_TRUE(runner_->leaderboardCard().isOpen());
        EXPECT_EQ(runner_->leaderboardCard().mode(), LeaderboardCard::kAllModes);
        EXPECT_EQ(callsTo("displayLeaderBored"), opened);
        // The card answers the request; the band does not announce it as well.
        EXPECT_EQ(runner_->notices().line(1e6f, 10).find("Leaderboard"), std::string::npos);
        // Other keys leave it open.
        press(SDLK_d);
        press(SDLK_RETURN);
        step(2);
        EXPECT_TRUE(runner_->leaderboardCard().isOpen());

        close();
        step(30);
        EXPECT_FALSE(runner_->leaderboardCard().isOpen());
        EXPECT_FALSE(runner_->dialog().isOpen());
        EXPECT_EQ(screen(), "MainScreen");
    }
    EXPECT_EQ(callsTo("extiDialog"), 0);
}

// ---- the host's notices -----------------------------------------------------------------

// A picture of the Classic board before its first tap (nothing moves), then the same with
// two notices: every pixel that changed lies outside every tile's box.
TEST_F(WindowRunnerTest, NoticesAreDrawnOutsideTheTiles) {
    open();
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{768, 1062}, Case{1280, 800}, Case{540, 1200}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        resize(c.w, c.h);
        eng::Director::instance().replaceScene(Piano_Classic::createScene());
        step(200);  // the notices of earlier cases are gone, and the board is still
        const std::vector<uint32_t> before = pixels();
        AdmobHelper::showAdFullScreen();
        AdmobHelper::Submit_Score(57);
        // A single frame draws both notices, so they are the one thing that should differ between
        // the two pictures.
        step(1);
        const std::vector<uint32_t> after = pixels();
        ASSERT_EQ(before.size(), after.size());
        // Also makes the index y * w + x used below valid for both pictures.
        ASSERT_EQ(before.size(), static_cast<size_t>(c.w) * c.h);

        // The tiles' boxes in window pixels.
        std::vector<PixelRect> tiles;
        const PixelRect& g = runner_->layout().game;
        const eng::Scene* scene = eng::Director::instance().getRunningScene();
        std::vector<const eng::Node*> todo{scene};
        while (!todo.empty()) {
            const eng::Node* n = todo.back();
            todo.pop_back();
            // Children are queued before the name is checked, so tiles are found at any depth
            // under nodes that are not tiles themselves.
            for (const eng::Node* child : n->getChildren()) todo.push_back(child);
            if (n->getName().rfind("tile[", 0) != 0) continue;
            // A bounding box is in its parent's coordinates, so the parent's transform, not the
            // tile's own, takes it to the world.
            const eng::Rect r =
                n->getParent()->nodeToWorldTransform().applyToRect(n->getBoundingBox());
            // Rounded outwards on all four sides, so a pixel that a tile covers only in part
            // belongs to its box. y turns over: the box's maxY gives the top row and its minY the
            // bottom one.
            const int left = g.x + static_cast<int>(std::floor(r.minX() * g.w / 768));
            const int right = g.x + static_cast<int>(std::ceil(r.maxX() * g.w / 768));
            const int top = g.y + static_cast<int>(std::floor((1024 - r.maxY()) * g.h / 1024));
            const int bottom = g.y + static_cast<int>(std::ceil((1024 - r.minY()) * g.h / 1024));
            tiles.push_back({left, top, right - left, bottom - top});
        }
        // With no tiles found, the check for changes on tiles would pass without testing anything.
        ASSERT_GE(tiles.size(), 16u);

        int changed = 0, onTiles = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = static_cast<size_t>(y) * c.w + x;
                if (before[i] == after[i]) continue;
                ++changed;
                // A pixel inside two boxes counts twice, which does no harm as the expected total
                // is zero.
                for (const PixelRect& t : tiles)
                    if (t.contains(x, y)) ++onTiles;
            }
        EXPECT_GT(changed, 100) << "the notices were drawn";
        EXPECT_EQ(onTiles, 0);
    }
}

TEST_F(WindowRunnerTest, QuietHostShowsNoNoticesAndGivesTheGameTheWholeWindow) {
    // Must be set before open(), which uses the options for the window's size, the game and the
    // runner.
    opts_.quietHost = true;
    open(768, 1024);
    const WindowLayout& l = runner_->layout();
    EXPECT_EQ(l.band.h, 0);
    EXPECT_EQ(l.game.w, 768);
    EXPECT_EQ(l.game.h, 1024);
    eng::Director::instance().replaceScene(Piano_Classic::createScene());
    step(10);
    const unsigned long long shown = runner_->presents();
    AdmobHelper::showAdFullScreen();
    step(10);
    // The board is still before its first tap, so even one more present would mean that the
    // advert's notice was drawn.
    EXPECT_EQ(runner_->presents(), shown);
}

// ---- the background ---------------------------------------------------------------------

// Back presses that reach a window in the background must build no screen: the frames are
// stopped there, and each press used to build one more mode selection screen, each asking
// for an advert.
TEST_F(WindowRunnerTest, NothingRunsAndNoScreenIsBuiltInTheBackground) {
    open();
    eng::Director::instance().replaceScene(Piano_Classic::createScene());
    step(70);
    ASSERT_EQ(screen(), "Piano_Classic");
    clearBuiltinHostCalls();

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(runner_->inBackground());
    EXPECT_LT(runner_->idleSeconds(), 0) << "asleep until an event";
    const unsigned long long frames = eng::Director::instance().frameCount();
    for (int i = 0; i < 3; ++i) press(SDLK_ESCAPE);
    const auto [x, y] = windowPoint(384, 300);
    click(x, y);
    step(30);
    EXPECT_EQ(eng::Director::instance().frameCount(), frames);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    step(5);
    EXPECT_EQ(screen(), "Piano_Classic");
    EXPECT_EQ(callsTo("showFullAd"), 0);
    // A mode screen comes back under the pause card: the first press only takes it away,
    // and its release does not reach the board either.
    ASSERT_TRUE(runner_->pauseShown());
    press(SDLK_ESCAPE);
    step(2);
    EXPECT_FALSE(runner_->pauseShown());
    EXPECT_EQ(screen(), "Piano_Classic");

    // Back in front, the same key works.
    press(SDLK_ESCAPE);
    step(2);
    EXPECT_EQ(screen(), "Main_LevelScreen");
    EXPECT_EQ(callsTo("showFullAd"), 1);
}

TEST_F(WindowRunnerTest, NoticesWakeTheSleepingWindowOnlyToGo) {
    open();
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    AdmobHelper::showAdFullScreen();
    EXPECT_NEAR(runner_->idleSeconds(), 2.0, 0.01);
    // Moves the clock without step(), past the notice's two seconds. The sleep time then drops to
    // 0, one update takes the notice away, and the window can sleep without limit again.
    now_ += 2.5;
    EXPECT_EQ(runner_->idleSeconds(), 0);
    runner_->update();
    EXPECT_LT(runner_->idleSeconds(), 0);
}

// ---- what a desktop player reaches for ----------------------------------------------------

class WindowPlayerTest : public WindowRunnerTest {
protected:
    // A view point of the game (its pixels, origin top-left) as window coordinates.
    std::pair<int, int> fromView(eng::Vec2 v) const {
        const PixelRect& g = runner_->layout().game;
        return {g.x + static_cast<int>(std::lround(v.x)), g.y + static_cast<int>(std::lround(v.y))};
    }
    void clickNode(const eng::Node& node) {
        const auto [x, y] = fromView(hands::viewCentre(node));
        click(x, y);
    }
    static std::vector<eng::Vec2> tilePositions() {
        std::vector<eng::Vec2> out;
        if (PianoBoard* b = hands::board())
            for (eng::Sprite* t : b->tile)
                if (t) out.push_back(t->getPosition());
        return out;
    }
    // The start tile's column (0..3); -1 when the board has none.
    static int startColumn() {
        PianoBoard* b = hands::board();
        for (int k = 1; b && k <= 4 * b->rules().rows; ++k)
            if (b->tile[k] == b->start_label->getParent()) return (k - 1) % 4;
        return -1;
    }
    // A pixel of the window as r, g, b.
    std::tuple<int, int, int> pixelAt(int x, int y) const {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {-1, -1, -1};
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(row[x], s->format, &r, &g, &b);
        return {r, g, b};
    }
    // An Arcade board gliding after its first tap.
    void playArcade() {
        eng::Director::instance().replaceScene(Piano_Arcade::createScene());
        step(70);
        ASSERT_EQ(screen(), "Piano_Arcade");
        clickNode(*hands::board()->start_label->getParent());
        step(40);
        ASSERT_TRUE(hands::board()->started);
        ASSERT_FALSE(hands::board()->isLost());
    }
};

// The card covers an Arcade board that lost focus; nothing glides under it, and the click
// that takes it away reaches no tile (here a white one, which would end the game).
TEST_F(WindowPlayerTest, APausedGameWaitsUnderTheCardAndTheClickThatResumesReachesNoTile) {
    open();
    playArcade();
    PianoBoard* board = hands::board();
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(runner_->pauseShown());
    EXPECT_LT(runner_->idleSeconds(), 0) << "asleep under the card";
    const std::vector<eng::Vec2> held = tilePositions();
    const unsigned long long frames = eng::Director::instance().frameCount();
    step(90);
    EXPECT_EQ(tilePositions(), held);
    EXPECT_EQ(eng::Director::instance().frameCount(), frames);

    // The card is drawn: its panel, in the game's middle, over the board.
    const eng::Rect panel = runner_->pauseCard().panel();
    const int outputH = outputSize().second;
    EXPECT_EQ(pixelAt(static_cast<int>(panel.minX() + panel.size.width / 10),
                      outputH - static_cast<int>(panel.minY() + panel.size.height / 2)),
              std::make_tuple(24, 24, 30));

    eng::Node* white = hands::plainTile();
    ASSERT_TRUE(white);
    clickNode(*white);
    EXPECT_FALSE(runner_->pauseShown());
    step(30);
    EXPECT_FALSE(board->isLost()) << "the click only took the card away";
    EXPECT_NE(tilePositions(), held) << "the board glides again";
    EXPECT_NE(pixelAt(static_cast<int>(panel.minX() + panel.size.width / 10),
                      outputH - static_cast<int>(panel.minY() + panel.size.height / 2)),
              std::make_tuple(24, 24, 30));
}

TEST_F(WindowPlayerTest, MenusComeBackAtOnceWithoutTheCard) {
    open();
    step(70);
    ASSERT_EQ(screen(), "MainScreen");
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(runner_->pauseShown());
    const unsigned long long frames = eng::Director::instance().frameCount();
    step(5);
    EXPECT_GT(eng::Director::instance().frameCount(), frames);
}

// The keys reach the board through the window as touches do; one touch at a time.
TEST_F(WindowPlayerTest, ColumnKeysPlayTheBoardAndWaitForAFingerToLift) {
    open();
    eng::Director::instance().replaceScene(Piano_Classic::createScene());
    step(70);
    const SDL_Keycode keys[4] = {SDLK_d, SDLK_f, SDLK_j, SDLK_k};
    PianoBoard* board = hands::board();

    // The mouse held down on the start tile keeps the next row's key out until it lifts.
    const auto [x, y] = fromView(hands::viewCentre(*board->start_label->getParent()));
    mouseButton(SDL_MOUSEBUTTONDOWN, x, y);
    EXPECT_EQ(board->tapped_count, 1);
    const int next = [&] {
        eng::Node* t = hands::lowestBlackTile();
        for (int k = 1; k <= 4 * board->rules().rows; ++k)
            if (board->tile[k] == t) return (k - 1) % 4;
        return -1;
    }();
    ASSERT_GE(next, 0);
    press(keys[next]);
    EXPECT_EQ(board->tapped_count, 1);
    mouseButton(SDL_MOUSEBUTTONUP, x, y);

    press(keys[next]);
    EXPECT_EQ(board->tapped_count, 2);
    EXPECT_FALSE(board->isLost());
}

TEST_F(WindowPlayerTest, EnterOnTheResultPopupIsItsReplayButton) {
    open();
    eng::Director::instance().replaceScene(Piano_Classic::createScene());
    step(70);
    const SDL_Keycode keys[4] = {SDLK_1, SDLK_2, SDLK_3, SDLK_4};
    press(keys[(startColumn() + 2) % 4]);
    ASSERT_TRUE(hands::board()->isLost());
    for (int i = 0; i < 600 && !hands::find("replay_button"); ++i) step(1);
    ASSERT_TRUE(hands::find("replay_button"));
    step(70);  // the popup's buttons take touches once it has popped in
    press(SDLK_RETURN);
    step(2);
    ASSERT_EQ(screen(), "Piano_Classic");
    EXPECT_FALSE(hands::find("replay_button"));
    EXPECT_FALSE(hands::board()->isLost());
}

TEST_F(WindowPlayerTest, MFlipsTheSoundSwitchAsATapDoes) {
    open();
    step(70);
    ASSERT_EQ(screen(), "MainScreen");
    const bool before = is_music_on;
    press(SDLK_m);
    EXPECT_EQ(is_music_on, !before);
    press(SDLK_m);
    EXPECT_EQ(is_music_on, before);
}

TEST_F(WindowPlayerTest, TheWindowIsNeverSmallerThanTheGameCanBePlayedIn) {
    open();
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(window_, &minW, &minH);
    EXPECT_EQ(std::make_pair(minW, minH), std::make_pair(240, 320));
    SDL_SetWindowSize(window_, 120, 120);
    pump();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    EXPECT_GE(w, 240);
    EXPECT_GE(h, 320);
}

// The share buttons put the last score on the clipboard, and the band says so.
TEST_F(WindowPlayerTest, ShareButtonsPutTheLastScoreOnTheClipboard) {
    open();
    step(70);
    AdmobHelper::shareApp();  // the main screen's share, before any game
    const auto clipboard = [] {
        char* text = SDL_GetClipboardText();
        const std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    EXPECT_EQ(clipboard(), "Quaverly");
    EXPECT_NE(runner_->notices().line(10000, 10).find("Copied to the clipboard"),
              std::string::npos);

    playArcade();
    clickNode(*hands::plainTile());
    for (int i = 0; i < 600 && !hands::find("twitter_button"); ++i) step(1);
    step(70);
    ASSERT_TRUE(hands::find("twitter_button"));
    const std::vector<double> submitted = [] {
        std::vector<double> args;
        for (const HostCall& c : builtinHostCalls())
            if (c.method == "submitScore" || c.method == "Submit_Score") args = c.args;
        return args;
    }();
    ASSERT_EQ(submitted.size(), 1u);
    clickNode(*hands::find("twitter_button"));
    EXPECT_EQ(clipboard(),
              std::to_string(static_cast<long long>(submitted[0])) + " in Quaverly Arcade");
    EXPECT_EQ(callsTo("shareTwitter"), 1);
}

// ---- under a window manager (tests/window/with_xvfb.py --wm) -------------------------------

class WindowManagerTest : public WindowPlayerTest {
protected:
    void SetUp() override {
        if (!std::getenv("QUAVERLY_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs a window manager: run under with_xvfb.py --wm";
        WindowPlayerTest::SetUp();
    }
    void TearDown() override {
        if (std::getenv("QUAVERLY_WINDOW_MANAGER")) WindowPlayerTest::TearDown();
    }
    // Hands the server's events to the runner until done holds. The window manager answers
    // in its own time, so this waits for the events themselves, not for a number of seconds.
    void waitUntil(const std::function<bool()>& done) {
        while (!done()) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 50) != 1) continue;
            runner_->handle(e);
            while (SDL_PollEvent(&e)) runner_->handle(e);
        }
    }
    // Asks the window manager to make w the active window, as a player's click or Alt+Tab
    // does (xdotool waits until it is).
    static void activate(SDL_Window* w) {
        const std::string command = std::string("xdotool search --sync --name '^") +
                                    SDL_GetWindowTitle(w) + "$' windowactivate --sync";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(WindowManagerTest, F11AndAltEnterToggleFullScreenAndClicksStillLand) {
    open();
    SDL_ShowWindow(window_);
    activate(window_);
    waitUntil([&] { return SDL_GetKeyboardFocus() == window_; });
    const std::pair<int, int> windowed = outputSize();
    int screenW = 0, screenH = 0;
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0) << SDL_GetError();
    screenW = mode.w;
    screenH = mode.h;

    struct Toggle {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
    };
    for (const Toggle& t :
         {Toggle{"F11", SDLK_F11, KMOD_NONE}, Toggle{"Alt+Enter", SDLK_RETURN, KMOD_LALT}}) {
        SCOPED_TRACE(t.name);
        send(SDL_KEYDOWN, t.key, t.mod);
        send(SDL_KEYUP, t.key, t.mod);
        waitUntil([&] {
            return runner_->inFullScreen() && outputSize() == std::make_pair(screenW, screenH) &&
                   runner_->layout().game.h > 0 &&
                   eng::Director::instance().getView()->getFrameSize().height ==
                       runner_->layout().game.h;
        });
        const WindowLayout& l = runner_->layout();
        EXPECT_NEAR(static_cast<double>(l.game.w) / l.game.h, 0.75, 1.0 / l.game.h);
        EXPECT_GT(l.game.x, 0) << "bars at the sides of a landscape screen";

        // A click lands where the game is drawn: the start tile starts the game.
        eng::Director::instance().replaceScene(Piano_Classic::createScene());
        step(70);
        clickNode(*hands::board()->start_label->getParent());
        EXPECT_TRUE(hands::board()->started);
        EXPECT_FALSE(hands::board()->isLost());

        send(SDL_KEYDOWN, t.key, t.mod);
        send(SDL_KEYUP, t.key, t.mod);
        waitUntil([&] { return !runner_->inFullScreen() && outputSize() == windowed; });
        EXPECT_EQ(screen(), "Piano_Classic") << "Enter with Alt is not the replay key";
    }
}

// A player dragging the window's corner goes through the window manager, which holds the
// window's smallest size.
TEST_F(WindowManagerTest, TheWindowManagerHoldsTheSmallestSize) {
    open();
    SDL_ShowWindow(window_);
    activate(window_);
    const std::pair<int, int> before = outputSize();
    ASSERT_EQ(std::system("xdotool search --sync --name '^Quaverly$' windowsize --sync 120 120"),
              0);
    waitUntil([&] { return outputSize() != before; });
    EXPECT_GE(outputSize().first, WindowRunner::kMinimumWidth);
    EXPECT_GE(outputSize().second, WindowRunner::kMinimumHeight);
    EXPECT_EQ(runner_->layout().game.w + 2 * runner_->layout().game.x, outputSize().first);
}

}  // namespace
