// The desktop window. Logic runs in fixed steps of the frame interval, as many as real time
// calls for (with a cap, so a stall is skipped rather than replayed). Between steps the
// loop sleeps in the event queue, so input still wakes it at once; a picture is drawn only
// when it would look different, so a still screen costs next to nothing.
#include "desktop/window.h"

#include <SDL_image.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/demo.h"
#include "desktop/window_gl_probe.h"
#include "desktop/window_pacing.h"
#include "desktop/window_start.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "host/builtin_host.h"
#include "runner/bootstrap.h"

namespace {

constexpr const char* kIcon = "icons/quaverly-256.png";

// Resolves the folder to an absolute path so the messages tell the user exactly where to look, and
// keeps the relative name if that fails. The caller's options are copied because just demoDir has
// to differ.
int playDemoInstead(const Options& opts) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute("quaverly-demo", ec);
    const std::string where = ec ? std::string("quaverly-demo") : dir.string();
    std::printf("quaverly: no display; playing the demo into %s\n", where.c_str());
    // Pushes the message out before the demo starts, since output to a pipe or file is buffered.
    std::fflush(stdout);
    Options demo = opts;
    demo.demoDir = where;
    int rc = runDemo(demo);
    std::printf("quaverly: the demo's pictures are in %s\n", where.c_str());
    return rc;
}

// The one line a player sees when the display named cannot show the game.
int noWindow(const std::string& why) {
    std::fprintf(stderr, "quaverly: no window can open on %s: %s\n", displayDescription().c_str(),
                 why.c_str());
    return kNoWindowStatus;
}

double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// A rectangle of window pixels (y down) as the overlays' output pixels (y up).
eng::Rect upward(const PixelRect& r, int outputH) {
    return {static_cast<float>(r.x), static_cast<float>(outputH - r.y - r.h),
            static_cast<float>(r.w), static_cast<float>(r.h)};
}

void setIcon(SDL_Window* window) {
    const std::string path = eng::FileUtils::instance().fullPathFor(kIcon);
    SDL_Surface* icon = path.empty() ? nullptr : IMG_Load(path.c_str());
    if (!icon) {
        eng::log("WINDOW: no icon (%s is missing or unreadable); the window has none",
                 (eng::FileUtils::instance().assetRoot() + "/" + kIcon).c_str());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The rest of the launch, once the first picture is shown.
void finishLaunch(SDL_Window* window) {
    eng::SettingsStore::instance().writeDeferred();
    eng::AudioEngine::instance().preloadDeferred();
    setIcon(window);
}

}  // namespace

bool isBackKey(SDL_Keycode code) {
    return code == SDLK_ESCAPE || code == SDLK_BACKSPACE || code == SDLK_AC_BACK;
}

WindowRunner::WindowRunner(SDL_Window* window, eng::Application* app, const Options& opts,
                           std::function<double()> clock)
    : window_(window),
      app_(app),
      clock_(clock ? std::move(clock) : std::function<double()>(secondsNow)),
      shape_(gameShape(opts.windowWidth, opts.windowHeight)),
      withBand_(!opts.quietHost),
      rightToLeft_(eng::Device::currentLanguage() == eng::Language::Arabic) {
    renderer_ = eng::Renderer::createForWindowSurface(window_);
    holds_ = renderer_ && renderer_->holdPictures();
    if (!opts.quietHost)
        setHostNoticeSink([this](const std::string& text) { notices_.add(text, clock_()); });
    setHostExitDialogHandler([this] { dialog_.open(); });
    setHostShareHandler([this](const std::string& text) { shareToClipboard(text); });
    setHostLeaderboardHandler([this](int mode) {
        card_.open(mode);
        overlayStale_ = true;
    });
    applyMinimumSize();
    relayout();
    // The first picture is of the first screen: the step that makes it run is taken now,
    // not a frame interval on.
    eng::Director& director = eng::Director::instance();
    if (!director.getRunningScene()) director.stepFrame();
    frames_.restart(clock_());
}

WindowRunner::~WindowRunner() {
    setHostNoticeSink(nullptr);
    setHostExitDialogHandler(nullptr);
    setHostShareHandler(nullptr);
    setHostLeaderboardHandler(nullptr);
}

void WindowRunner::useGpuIfThere(const std::string& gl) {
    if (gl.empty() || eng::isSoftwareGl(gl)) {
        eng::log("RENDER: drawing in software onto the window (%s)",
                 gl.empty() ? "no OpenGL" : ("OpenGL is " + gl).c_str());
        return;
    }
    // SDL makes the window a GL one: the surface the software back-end drew on goes first.
    showHeld();
    renderer_.reset();
    renderer_ = eng::Renderer::createForGpu(window_, gl);
    if (!renderer_) renderer_ = eng::Renderer::createForWindowSurface(window_);
    holds_ = renderer_ && renderer_->holdPictures();
    relayout();
}

void WindowRunner::relayout() {
    SDL_GetWindowSizeInPixels(window_, &outputW_, &outputH_);
    outputW_ = std::max(1, outputW_);
    outputH_ = std::max(1, outputH_);
    layout_ = layoutWindow(outputW_, outputH_, shape_, withBand_);
    const PixelRect& game = layout_.game;
    if (renderer_) renderer_->setSceneRect(game.x, game.y, game.w, game.h);
    // The view's frame is the game's rectangle; the exact-fit scale follows from it.
    if (eng::View* view = eng::Director::instance().getView())
        view->setFrameSize(eng::Size(static_cast<float>(game.w), static_cast<float>(game.h)));
    dialog_.place(upward(game, outputH_), rightToLeft_);
    pause_.place(upward(game, outputH_));
    card_.place(upward(game, outputH_), rightToLeft_);
    overlayStale_ = true;
    mustDraw_ = true;
}

// ---- events ---------------------------------------------------------------------------

void WindowRunner::handle(const SDL_Event& e) {
    if (pauseTakes(e) || cardTakes(e)) return;
    switch (e.type) {
        case SDL_QUIT:
            finished_ = true;
            break;
        case SDL_WINDOWEVENT:
            windowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(e.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (background_) {
                // With no window manager to hand it over, a click is how the player asks for
                // the keyboard back; the click itself is not a touch.
                SDL_SetWindowInputFocus(window_);
                break;
            }
            if (!touching_) {
                byFinger_ = false;
                pointer(eng::TouchPhase::Down, static_cast<float>(e.button.x),
                        static_cast<float>(e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || background_) break;
            if (!touching_ && dialog_.isOpen())
                dialog_.pointerMove(dialogPoint(
                    outputPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))));
            else if (touching_ && !byFinger_)
                pointer(eng::TouchPhase::Move, static_cast<float>(e.motion.x),
                        static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
                touching_ && !byFinger_)
                pointer(eng::TouchPhase::Up, static_cast<float>(e.button.x),
                        static_cast<float>(e.button.y));
            break;
        // One touch at a time, as the game's listeners expect: later fingers are ignored.
        // Fingers come in parts of the window's size.
        case SDL_FINGERDOWN: {
            if (touching_ || background_) break;
            int w = 1, h = 1;
            SDL_GetWindowSize(window_, &w, &h);
            byFinger_ = true;
            finger_ = e.tfinger.fingerId;
            pointer(eng::TouchPhase::Down, e.tfinger.x * static_cast<float>(w),
                    e.tfinger.y * static_cast<float>(h));
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (!touching_ || !byFinger_ || e.tfinger.fingerId != finger_) break;
            int w = 1, h = 1;
            SDL_GetWindowSize(window_, &w, &h);
            pointer(e.type == SDL_FINGERUP ? eng::TouchPhase::Up : eng::TouchPhase::Move,
                    e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h));
            break;
        }
        default:
            break;
    }
}

void WindowRunner::windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            relayout();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            mustDraw_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            goBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            goForeground();
            break;
        default:
            break;
    }
}

// A phone delivers no input to an app in the background, and the game's frames stop there:
// a screen asked to leave would stay until the next frame, and every press meanwhile built
// one more screen (each asking for an advert on its way). So from here until the window is
// back, input is held back, and a touch in progress is cancelled.
void WindowRunner::goBackground() {
    if (background_) return;
    background_ = true;
    // Under the card the game was never told it is back.
    if (pause_.isShown()) return;
    if (touching_ && !dialogPointer_)
        eng::Director::instance().dispatcher().dispatchTouch(eng::TouchPhase::Cancel, {-1, -1});
    touching_ = false;
    if (app_) app_->onBackground();
}

void WindowRunner::goForeground() {
    if (!background_) return;
    background_ = false;
    if (holdUnderCard()) return;
    // Time spent away is not played back.
    frames_.restart(clock_());
    if (app_) app_->onForeground();
}

void WindowRunner::key(const SDL_KeyboardEvent& k) {
    if (background_ || k.repeat) return;
    const SDL_Keycode code = k.keysym.sym;
    if (k.type == SDL_KEYUP) {
        auto held = std::find(heldForDialog_.begin(), heldForDialog_.end(), code);
        if (held != heldForDialog_.end()) {
            heldForDialog_.erase(held);
            return;
        }
    }
    if (playerKey(k)) return;
    if (dialog_.isOpen()) {
        if (k.type == SDL_KEYDOWN) {
            heldForDialog_.push_back(code);
            dialogKey(code);
        }
        return;
    }
    if (isBackKey(code))
        eng::Director::instance().dispatcher().dispatchKey(eng::KeyCode::Back,
                                                           k.type == SDL_KEYDOWN);
}

void WindowRunner::dialogKey(SDL_Keycode code) {
    using Key = ExitDialog::Key;
    switch (code) {
        case SDLK_LEFT:
            choose(dialog_.key(Key::Left));
            break;
        case SDLK_RIGHT:
            choose(dialog_.key(Key::Right));
            break;
        case SDLK_TAB:
            choose(dialog_.key(Key::Tab));
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            choose(dialog_.key(Key::Choose));
            break;
        default:
            if (isBackKey(code)) choose(dialog_.key(Key::Cancel));
            break;
    }
}

void WindowRunner::choose(ExitDialog::Choice choice) {
    if (choice == ExitDialog::Choice::Quit) finished_ = true;
    if (choice == ExitDialog::Choice::Stay) dialog_.close();
}

// x, y in window coordinates; the game sees its view's pixels, the dialog output pixels.
void WindowRunner::pointer(eng::TouchPhase phase, float x, float y) {
    const eng::Vec2 out = outputPoint(x, y);
    if (phase == eng::TouchPhase::Down) {
        touching_ = true;
        dialogPointer_ = dialog_.isOpen();
        const PixelRect& game = layout_.game;
        // Nothing is drawn in the bars: a touch that starts there lands nowhere.
        if (!dialogPointer_ && !game.contains(static_cast<int>(out.x), static_cast<int>(out.y))) {
            touching_ = false;
            return;
        }
    }
    if (phase == eng::TouchPhase::Up) touching_ = false;
    if (dialogPointer_) {
        const eng::Vec2 up = dialogPoint(out);
        if (phase == eng::TouchPhase::Down)
            dialog_.pointerDown(up);
        else if (phase == eng::TouchPhase::Move)
            dialog_.pointerMove(up);
        else
            choose(dialog_.pointerUp(up));
        return;
    }
    const eng::Vec2 view{out.x - static_cast<float>(layout_.game.x),
                         out.y - static_cast<float>(layout_.game.y)};
    eng::Director::instance().dispatcher().dispatchTouch(phase, view);
}

// Output pixels from the top-left as the overlays' pixels from the bottom-left.
eng::Vec2 WindowRunner::dialogPoint(eng::Vec2 out) const {
    return {out.x, static_cast<float>(outputH_) - out.y};
}

// Window coordinates to output pixels (they differ on a high-density display).
eng::Vec2 WindowRunner::outputPoint(float windowX, float windowY) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    return {windowX * static_cast<float>(outputW_) / static_cast<float>(std::max(1, w)),
            windowY * static_cast<float>(outputH_) / static_cast<float>(std::max(1, h))};
}

// ---- frames ---------------------------------------------------------------------------

void WindowRunner::update() {
    eng::Director& director = eng::Director::instance();
    const double now = clock_();
    if (held_ && now >= showAt_) showHeld();
    int stepped = 0;
    if (stopped())
        frames_.hold(now);
    else
        stepped = runDueFrames(frames_, now);
    if (notices_.expire(now)) overlayStale_ = true;
    if (!renderer_) return;
    // While the game's frames run, pictures are drawn for its steps: what input changed
    // between two steps is in the next step's picture, shown at its steady time. The first
    // picture and a lost one are drawn at once.
    if (holds_ && !stopped() && stepped == 0 && draws_ > 0 && !mustDraw_) return;
    const eng::Scene* scene = director.getRunningScene();
    const eng::Node* over = overlay();
    const PixelRect& game = layout_.game;
    const bool changed =
        watch_.changed(scene, over, game.x, game.y, game.w, game.h, outputW_, outputH_);
    if (!changed && !mustDraw_) return;
    if (mustDraw_) renderer_->invalidate();
    renderer_->drawWithOverlay(scene, over);
    mustDraw_ = false;
    ++draws_;
    if (!holds_) {
        ++presents_;
        return;
    }
    if (stepped > 0) {
        const double due = frames_.lastStepDue();
        const double drawnAt = clock_();
        delay_.drawn(drawnAt - due);
        showAt_ = due + delay_.seconds(directorFrameInterval());
        held_ = true;
        // Drawn later than the delay allowed: shown now, and the delay has grown for the
        // frames after it.
        if (drawnAt >= showAt_) showHeld();
    } else if (!held_) {
        // Not for a step (the game stopped, or the picture was lost): shown at once. While a
        // stepped picture waits, the new drawing goes with it.
        showHeld();
    }
}

void WindowRunner::showHeld() {
    held_ = false;
    if (renderer_ && renderer_->show()) ++presents_;
}

double WindowRunner::showDelay() const { return delay_.seconds(directorFrameInterval()); }

const eng::Node* WindowRunner::overlay() {
    if (notices_.changed() || dialog_.changed() || pause_.changed() || card_.changed())
        overlayStale_ = true;
    if (overlayStale_) {
        overlayStale_ = false;
        overlay_ = std::make_unique<eng::Node>();
        dialog_.addTo(*overlay_);
        card_.addTo(*overlay_);
        pause_.addTo(*overlay_);
        if (withBand_) notices_.addTo(*overlay_, upward(layout_.band, outputH_), rightToLeft_);
    }
    return overlay_->childCount() > 0 ? overlay_.get() : nullptr;
}

double WindowRunner::idleSeconds() const {
    const double now = clock_();
    double wait = -1;
    if (!stopped()) wait = frames_.untilNextStep(now, directorFrameInterval());
    if (held_) {
        const double untilShow = std::max(0.0, showAt_ - now);
        wait = wait < 0 ? untilShow : std::min(wait, untilShow);
    }
    const double expiry = notices_.nextExpiry();
    if (expiry >= 0) {
        const double untilExpiry = std::max(0.0, expiry - now);
        wait = wait < 0 ? untilExpiry : std::min(wait, untilExpiry);
    }
    return wait;
}

// ---- the process's window ---------------------------------------------------------------

int runWindow(const Options& opts) {
    // Without this SDL shows a window's surface through a GL texture of its own, which on a
    // software GL costs most of a core; X11's shared memory is what a plain program uses.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!displayNamed()) return playDemoInstead(opts);
    // The game takes keys, never text, so X's input method needs no table of compose
    // sequences: parsing the locale's, thousands of lines, was half of what opening the
    // window cost. A table the player names is still read.
    ::setenv("XCOMPOSEFILE", "/dev/null", 0);
    logXErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return noWindow(SDL_GetError());
    const std::string invisible = invisibleDriverReason();
    if (!invisible.empty()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return noWindow(invisible);
    }
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    int w = 0, h = 0;
    // A little room for the window's frame and title, which the usable bounds still hold.
    openingSize(opts.windowWidth, opts.windowHeight, !opts.quietHost, usable.w,
                usable.h > 0 ? usable.h * 19 / 20 : 0, w, h);
    SDL_Window* window =
        SDL_CreateWindow("Quaverly", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return noWindow(why);
    }
    // The line is this process's to write: no helper it starts holds the pipe open.
    if (opts.readyFd >= 0) ::fcntl(opts.readyFd, F_SETFD, FD_CLOEXEC);
    // What the launch asks for that the first picture does not need waits until it is on
    // the screen: the store's writes and the decoding of the menus' sounds.
    eng::SettingsStore::instance().deferWrites();
    eng::AudioEngine::instance().deferPreloads();
    Startup game = startGame(opts, AudioOutput::SoundCard);
    int rc = 0;
    bool launchFinished = false;
    {
        WindowRunner runner(window, game.app, opts);
        if (!runner.ready()) rc = 1;
        int readyFd = opts.readyFd;
        GlProbe probe;
        bool probing = false;
        while (runner.ready() && !runner.finished()) {
            runner.update();
            if (readyFd >= 0 && runner.presents() > 0) {
                reportShown(readyFd, window);
                readyFd = -1;
            }
            // Before the first input is read, so a tap finds its sound decoded. The probe
            // looks for the GL meanwhile, in its own process.
            if (!launchFinished) {
                launchFinished = true;
                probing = probe.start();
                finishLaunch(window);
            }
            if (probing)
                if (std::optional<std::string> gl = probe.poll()) {
                    probing = false;
                    runner.useGpuIfThere(*gl);
                }
            if (runner.finished()) break;
            waitForWork(runner);
        }
    }
    if (!launchFinished) finishLaunch(window);
    stopGame();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return rc;
}
