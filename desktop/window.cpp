// The desktop window. Logic runs in fixed steps of the frame interval, as many as real time
// calls for (with a cap, so a stall is skipped rather than replayed); drawing follows the
// screen's refresh through vsync.
#include "desktop/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "runner/bootstrap.h"
#include "desktop/demo.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "host/builtin_host.h"

namespace {

// At 1/60 s a step, five steps cover about 83 ms of real time in one pass of the loop.
constexpr int kMaxStepsPerFrame = 5;
constexpr double kNoticeSeconds = 2.0;
constexpr const char* kNoticeFont = "fonts/Marker Felt.ttf";

// True means only that SDL is worth trying; runWindow still falls back to the demo when SDL cannot
// start.
bool displayAvailable() {
    // An explicit driver choice (offscreen, kmsdrm, ...) is SDL's to judge.
    if (std::getenv("SDL_VIDEODRIVER")) return true;
    // A variable that is set but empty counts as no display.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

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

// The counter has no fixed starting point, so only differences between two readings mean anything.
double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// The host's notices, newest at the bottom, each shown for a couple of seconds on a dark
// strip along the top of the design area. Kept outside the scene, so the game never sees it.
class NoticeBoard {
public:
    // Every notice gets the same lifetime, so the queue stays sorted by expiry and overlay() needs
    // to test only its front.
    void add(const std::string& text) {
        notices_.push_back({text, secondsNow() + kNoticeSeconds});
        dirty_ = true;
    }

    // Called once per drawn frame. The nodes are rebuilt only after a notice came or went. The
    // board keeps ownership, and the returned pointer holds until a later call rebuilds the tree.
    const eng::Node* overlay() {
        const double now = secondsNow();
        while (!notices_.empty() && notices_.front().until <= now) {
            notices_.pop_front();
            dirty_ = true;
        }
        if (dirty_) rebuild();
        return notices_.empty() ? nullptr : root_.get();
    }

private:
    struct Notice {
        std::string text;
        double until;
    };

    void rebuild() {
        dirty_ = false;
        root_ = std::make_unique<eng::Node>();
        // Starts 10 units below the top of the 1024-unit design height; top then falls with each
        // notice. The x of 384 is the middle of the 768-unit width.
        float top = 1014;
        for (const Notice& n : notices_) {
            auto label = eng::Label::create(n.text, kNoticeFont, 30);
            const eng::Size size = label->getContentSize();
            auto strip = eng::Sprite::create("White_tile.png");
            const eng::Size tile = strip->getContentSize();
            // Stretches the tile to the text plus 32 across and 8 down: a 200 x 30 label gets a
            // 232 x 38 strip. Notices of that height are placed 42 apart, which leaves 4 units
            // between strips.
            strip->setScale((size.width + 32) / tile.width, (size.height + 8) / tile.height);
            strip->setColor(eng::colors::kBlack);
            strip->setOpacity(180);
            strip->setPosition(384, top - size.height / 2);
            label->setPosition(384, top - size.height / 2);
            root_->addChild(std::move(strip));
            root_->addChild(std::move(label));
            top -= size.height + 12;
        }
    }

    std::deque<Notice> notices_;
    std::unique_ptr<eng::Node> root_;
    bool dirty_ = false;
};

class Window {
public:
    // The SDL window is borrowed: runWindow creates it and destroys it after run() has returned.
    explicit Window(SDL_Window* w) : window_(w) {}

    // Starts the game, loops until a quit event, then takes things down. Returns 1 when no
    // renderer can be made; the game is already running by then, so that path has to stop it too.
    int run(const Options& opts) {
        Startup game = startGame(opts, AudioOutput::SoundCard);
        app_ = game.app;
        renderer_ = eng::Renderer::createForWindow(window_);
        if (!renderer_) {
            stopGame();
            return 1;
        }
        // The sink captures this, so it must be cleared before this object goes away, as the end
        // of run() does.
        setHostNoticeSink([this](const std::string& text) { notices_.add(text); });
        updateFrameSize();

        eng::Director& director = eng::Director::instance();
        double last = secondsNow(), pending = 0;
        bool running = true;
        while (running) {
            SDL_Event e;
            // Empties the queue even after a quit event, and the current pass still steps and
            // draws before the loop ends.
            while (SDL_PollEvent(&e))
                if (!handle(e)) running = false;
            const double now = secondsNow();
            pending += now - last;
            last = now;
            // Read anew on each pass, so a changed frame interval takes effect at once. The
            // fallback keeps the step above zero.
            const double step = director.getFrameInterval() > 0 ? director.getFrameInterval() : 1.0 / 60;
            int steps = 0;
            // Time left over is carried on: 40 ms pending at 1/60 s runs two steps and keeps about
            // 6.7 ms. After a one-second stall five steps run, and the remaining 0.92 s is dropped
            // below.
            while (pending >= step && steps < kMaxStepsPerFrame) {
                director.stepFrame();
                pending -= step;
                ++steps;
            }
            if (pending >= step) pending = 0;  // too far behind: skip, do not replay
            renderer_->drawWithOverlay(director.getRunningScene(), notices_.overlay());
            // Passing null leaves the event that ends the wait in the queue, so the next
            // SDL_PollEvent still receives it. The short sleep in the other branch saves the
            // processor when no step was due.
            if (background_) SDL_WaitEventTimeout(nullptr, 100);  // nothing moves; do not spin
            else if (steps == 0) SDL_Delay(1);
            // Leaves the time spent drawing and waiting out of the next pass, so the game does not
            // run on in the background or jump ahead on return.
            if (background_) last = secondsNow();
        }
        setHostNoticeSink(nullptr);
        renderer_.reset();
        stopGame();
        return 0;
    }

private:
    // Returns false for a quit request alone, which ends the loop in run().
    bool handle(const SDL_Event& e) {
        eng::EventDispatcher& input = eng::Director::instance().dispatcher();
        switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            windowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key sends repeated key-down events; skipping them gives the game one press
            // and one release.
            if (isBackKey(e.key.keysym.scancode) && !e.key.repeat)
                input.dispatchKey(eng::KeyCode::Back, e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as mouse events under SDL_TOUCH_MOUSEID. Those are
            // skipped here and below, because the finger cases already handle the touch and it
            // would otherwise arrive twice.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                input.dispatchTouch(eng::TouchPhase::Down, fromWindow(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // Movement counts as a touch only while the left button is held; plain hovering is not
            // passed on.
            if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown_)
                input.dispatchTouch(eng::TouchPhase::Move, fromWindow(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                input.dispatchTouch(eng::TouchPhase::Up, fromWindow(e.button.x, e.button.y));
            }
            break;
        // One touch at a time, as the game's listeners expect: later fingers are ignored.
        case SDL_FINGERDOWN:
            if (!fingerDown_) {
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
                input.dispatchTouch(eng::TouchPhase::Down, fromFinger(e.tfinger.x, e.tfinger.y));
            }
            break;
        case SDL_FINGERMOTION:
            if (fingerDown_ && e.tfinger.fingerId == finger_)
                input.dispatchTouch(eng::TouchPhase::Move, fromFinger(e.tfinger.x, e.tfinger.y));
            break;
        case SDL_FINGERUP:
            // Only the finger that began the touch can end it, and that frees the slot for the
            // next one.
            if (fingerDown_ && e.tfinger.fingerId == finger_) {
                fingerDown_ = false;
                input.dispatchTouch(eng::TouchPhase::Up, fromFinger(e.tfinger.x, e.tfinger.y));
            }
            break;
        default:
            break;
        }
        return true;
    }

    static bool isBackKey(SDL_Scancode code) {
        return code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_BACKSPACE || code == SDL_SCANCODE_AC_BACK;
    }

    void windowEvent(const SDL_WindowEvent& w) {
        switch (w.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateFrameSize();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Minimizing can bring both a minimized and a focus-lost event. The flag lets the
            // first through and drops the second, so onBackground() and onForeground() strictly
            // alternate.
            if (!background_ && app_) {
                background_ = true;
                app_->onBackground();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (background_ && app_) {
                background_ = false;
                app_->onForeground();
            }
            break;
        default:
            break;
        }
    }

    // The view's frame is the drawable's pixel size; the exact-fit scale follows from it.
    void updateFrameSize() {
        // Asks for pixels rather than window units, since the two differ on high-density displays.
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        if (eng::View* view = eng::Director::instance().getView())
            view->setFrameSize(eng::Size(static_cast<float>(w), static_cast<float>(h)));
    }

    eng::Size frameSize() const {
        eng::View* view = eng::Director::instance().getView();
        return view ? view->getFrameSize() : eng::Size(768, 1024);
    }

    // Mouse positions come in window units and are scaled to the frame's pixels: with a window 768
    // wide and a frame 1536 wide, x = 100 becomes 200. The max calls prevent a division by zero.
    eng::Vec2 fromWindow(int x, int y) const {
        int w = 1, h = 1;
        SDL_GetWindowSize(window_, &w, &h);
        const eng::Size frame = frameSize();
        return {static_cast<float>(x) * frame.width / static_cast<float>(std::max(1, w)),
                static_cast<float>(y) * frame.height / static_cast<float>(std::max(1, h))};
    }

    // SDL gives finger positions as fractions of the window from 0 to 1, so the frame size is the
    // whole conversion.
    eng::Vec2 fromFinger(float x, float y) const {
        const eng::Size frame = frameSize();
        return {x * frame.width, y * frame.height};
    }

    SDL_Window* window_;
    eng::Application* app_ = nullptr;
    std::unique_ptr<eng::Renderer> renderer_;
    NoticeBoard notices_;
    // Set between onBackground() and onForeground(); it also slows the loop in run().
    bool background_ = false;
    bool mouseDown_ = false;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace

int runWindow(const Options& opts) {
    // The display test comes first, so SDL is not started at all without one. A failed start leads
    // to the demo as well.
    if (!displayAvailable() || SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return playDemoInstead(opts);
    SDL_Window* window = SDL_CreateWindow("Quaverly", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(1, opts.windowWidth), std::max(1, opts.windowHeight),
                                          SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "quaverly: cannot open a window: %s\n", SDL_GetError());
        // Gives the video subsystem back before the demo takes over.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return playDemoInstead(opts);
    }
    // The temporary Window is destroyed at the end of this statement, before the SDL window it
    // points to.
    int rc = Window(window).run(opts);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return rc;
}
