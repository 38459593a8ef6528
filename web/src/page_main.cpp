// The game in a web page. The page (web/index.html) owns the canvas and the browser's
// events and calls in through the exported functions below; this file owns the game: it
// launches it exactly as the headless automation mode does (so the page's
// quaverly.command() answers as that mode answers), with the sound card for sound and the
// canvas for pictures, and runs its frames from the browser's animation frames.
//
// Logic runs in fixed steps of the frame interval, as many as real time calls for (capped,
// so a stalled tab skips rather than replays); an animation frame draws only when the
// picture would differ from the last one, as the desktop window does (the canvas keeps
// showing what was drawn), and a move smaller than a CSS pixel may wait a frame. With the
// page's "clock=manual" option no frame runs by itself: only the automation's frames and
// advance commands move the game, as in the headless mode, and the canvas still shows it.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/frame_watch.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "host/builtin_host.h"
#include "host/local_leaderboard.h"
#include "runner/automation_session.h"
#include "runner/bootstrap.h"
#include "runner/frame_clock.h"
#include "runner/options.h"
#include "web/src/page_store.h"

namespace {

constexpr const char* kAssetDir = "/assets";
// The page mounts its persistent (IndexedDB-backed) folder here before main runs.
constexpr const char* kStorePath = "/persist/settings.json";
// Beside it, in the same saved folder.
const std::string kLeaderboardPath = LocalLeaderboard::pathBeside(kStorePath);

// Everything the page's calls reach; lives until the page goes away.
struct Page {
    SDL_Window* window = nullptr;
    std::unique_ptr<automation::Session> session;
    std::unique_ptr<eng::Renderer> renderer;
    bool manualClock = false;
    bool background = false;
    FrameClock clock{0};
    eng::FrameWatch watch;
    // Identity of each saved file (the store, the leaderboard) as last handed to persistent
    // storage. A write makes a new file and renames it over the old one, so a new inode or
    // time means a new write.
    struct Seen {
        ino_t ino = 0;
        long long mtime = 0;
        off_t size = -1;
    };
    Seen store, leaderboard;
};

Page* page = nullptr;

double secondsNow() { return emscripten_get_now() / 1000.0; }

EM_JS(void, js_persist_store, (), {
    if (Module.quaverlyPersist) Module.quaverlyPersist();
});

EM_JS(void, js_show_notice, (const char* text), {
    if (Module.quaverlyNotice) Module.quaverlyNotice(UTF8ToString(text));
});

// Whether the canvas's WebGL context keeps its pixels between frames (the page asks for it).
EM_JS(int, js_canvas_keeps_pixels, (), {
    var c = Module.canvas;
    var gl = c && (c.getContext('webgl2') || c.getContext('webgl'));
    var a = gl && gl.getContextAttributes();
    return a && a.preserveDrawingBuffer ? 1 : 0;
});

EM_JS(void, js_ready, (), {
    if (Module.quaverlyReady) Module.quaverlyReady();
});

// The game's own log lines tell what it does, not that something is wrong: the console's
// info level. Warnings stay for what writes to standard error (the page's refused options,
// SDL, the runtime).
EM_JS(void, js_log, (const char* line), { console.info(UTF8ToString(line)); });

// The host's notices show on the page. A page has nothing to quit, so the exit dialog
// request (which has a handler of its own, not a notice) is only logged.
void showHostNotice(const std::string& text) { js_show_notice(text.c_str()); }

void logExitRequest() {
    eng::log("WEB: the exit dialog was asked for; a page has nothing to quit");
}

// Whether the file at path is not the one last seen there (and remembers it).
bool changedSince(const char* path, Page::Seen& seen) {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    const long long mtime =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (st.st_ino == seen.ino && mtime == seen.mtime && st.st_size == seen.size) return false;
    seen = {st.st_ino, mtime, st.st_size};
    return true;
}

// Called after everything that may have flushed the store or posted a score: hands a
// changed store or leaderboard to persistent storage at once, so a best score survives the
// tab closing right after it.
void persistIfFlushed() {
    const bool store = changedSince(kStorePath, page->store);
    const bool leaderboard = changedSince(kLeaderboardPath.c_str(), page->leaderboard);
    if (store || leaderboard) js_persist_store();
}

// The view's frame is the canvas's pixel size; the exact-fit scale follows from it.
void updateFrameSize() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(page->window, &w, &h);
    if (w <= 0 || h <= 0) return;
    eng::View* view = eng::Director::instance().getView();
    if (view && (view->getFrameSize().width != w || view->getFrameSize().height != h))
        view->setFrameSize(eng::Size(static_cast<float>(w), static_cast<float>(h)));
    // A resized canvas is cleared by the browser.
    page->watch.forget();
    // A move of less than a CSS pixel may show a frame late: the main screen's buttons,
    // pulsing by a fraction of one a frame, are drawn every other frame, which the
    // browser's compositor (in software on many machines) keeps up with under load.
    page->watch.setSlack(static_cast<float>(emscripten_get_device_pixel_ratio()));
    if (page->renderer) page->renderer->invalidate();
}

void drainSdlEvents() {
    // Input comes from the page's own listeners (pointer events, Escape, history); SDL's
    // queue only tells of size changes.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_RESIZED ||
                                          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            updateFrameSize();
    }
}

void animationFrame() {
    drainSdlEvents();
    eng::Director& director = eng::Director::instance();
    const double now = secondsNow();
    if (!page->manualClock && !page->background)
        runDueFrames(page->clock, now);
    else
        page->clock.hold(now);
    if (page->renderer) {
        const eng::Scene* scene = director.getRunningScene();
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(page->window, &w, &h);
        if (page->watch.changed(scene, nullptr, 0, 0, w, h, w, h)) page->renderer->draw(scene);
    }
    persistIfFlushed();
}

std::optional<Options> optionsFrom(int argc, char** argv) {
    // The page turns its URL's query into these arguments; anything it passes that the game
    // does not know is refused here with the same one line as on the desktop.
    std::optional<Options> opts = parseOptions(argc, argv);
    if (!opts) return std::nullopt;
    opts->headless = false;
    opts->assetsDir = kAssetDir;
    opts->storePath = kStorePath;
    return opts;
}

}  // namespace

extern "C" {

/// phase: 0 down, 1 move, 2 up, 3 cancel; x, y in canvas pixels from the top-left corner.
EMSCRIPTEN_KEEPALIVE int quaverly_touch(int phase, float x, float y) {
    if (!page || phase < 0 || phase > 3) return 0;
    const bool delivered = eng::Director::instance().dispatcher().dispatchTouch(
        static_cast<eng::TouchPhase>(phase), eng::Vec2(x, y));
    persistIfFlushed();
    return delivered ? 1 : 0;
}

/// An engine key code (6 is the back key), pressed (1) or released (0).
EMSCRIPTEN_KEEPALIVE int quaverly_key(int code, int down) {
    if (!page) return 0;
    const bool delivered = eng::Director::instance().dispatcher().dispatchKey(
        static_cast<eng::KeyCode>(code), down != 0);
    persistIfFlushed();
    return delivered ? 1 : 0;
}

/// The page was hidden (1) or shown again (0).
EMSCRIPTEN_KEEPALIVE void quaverly_visibility(int hidden) {
    if (!page || (hidden != 0) == page->background) return;
    page->background = hidden != 0;
    // The automation's background / foreground commands are the same callbacks.
    bool quit = false;
    page->session->answer(page->background ? R"({"cmd":"background"})" : R"({"cmd":"foreground"})",
                          quit);
    // Time spent hidden is not played back on return.
    page->clock.restart(secondsNow());
    persistIfFlushed();
}

/// The page wrote files the package left out (pictures) into the asset folder: look again for
/// those that were missing.
EMSCRIPTEN_KEEPALIVE void quaverly_files_arrived() {
    if (!page) return;
    eng::forgetMissingImages();
    page->watch.forget();
}

/// One automation command line; the answer line, as the headless mode writes it. The
/// returned text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* quaverly_command(const char* line) {
    static std::string answer;
    if (!page) {
        answer = R"({"ok":false,"error":"the game has not started"})";
        return answer.c_str();
    }
    bool quit = false;
    answer = page->session->answer(line ? line : "", quit);
    // There is no process to end in a page: quit answers and the game plays on.
    persistIfFlushed();
    answer = pageStoreAnswer(line, std::move(answer));
    return answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    eng::setLogSink([](const std::string& line) { js_log(line.c_str()); });
    std::optional<Options> opts = optionsFrom(argc, argv);
    if (!opts) {
        std::fprintf(stderr, "WEB: the page's options were refused; starting with defaults\n");
        char name[] = "quaverly";
        char* none[] = {name, nullptr};
        opts = optionsFrom(1, none);
    }
    // The page sets this from its URL (clock=manual); the game's own options know nothing of it.
    const char* clock = std::getenv("QUAVERLY_CLOCK");
    const bool manualClock = clock && std::string(clock) == "manual";

    // The canvas follows the page's stylesheet (the whole window); SDL sizes its pixels to
    // that at the device's pixel ratio and keeps following it.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        eng::log("WEB: SDL video cannot start: %s", SDL_GetError());
        return 1;
    }
    static Page state;
    page = &state;
    page->manualClock = manualClock;
    page->window = SDL_CreateWindow("Quaverly", 0, 0, opts->windowWidth, opts->windowHeight,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!page->window) {
        eng::log("WEB: no canvas window: %s", SDL_GetError());
        return 1;
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(page->window, &w, &h);
    if (w > 0 && h > 0) {
        opts->windowWidth = w;
        opts->windowHeight = h;
    }

    page->session = std::make_unique<automation::Session>(*opts, AudioOutput::SoundCard);
    page->renderer = eng::Renderer::createForWindow(page->window);
    if (!page->renderer) eng::log("WEB: the canvas cannot be drawn on; the game runs unseen");
    // A canvas that keeps its pixels is painted only where a frame differs from the last.
    else if (js_canvas_keeps_pixels())
        page->renderer->setOutputKept(true);
    setHostNoticeSink(showHostNotice);
    setHostExitDialogHandler(logExitRequest);
    updateFrameSize();
    page->clock.hold(secondsNow());
    persistIfFlushed();
    js_ready();
    emscripten_set_main_loop(animationFrame, 0, false);
    return 0;
}
