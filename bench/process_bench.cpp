// Whole-process measurements; bench/run starts this program once per run and times it from
// outside as well. Each mode prints one JSON line on standard output.
//   quaverly_process_bench classic       a bot plays a 100-tap Classic game, launch to popup
//   quaverly_process_bench first-frame   launch, first frame, first drawn picture, exit
//   quaverly_process_bench hour [FRAMES] [--no-draw] [--pause-before-last]
//                                        an hour (216,000 frames) of Arcade and menu play;
//                                        paused before its last minute until a line comes in
//   quaverly_process_bench audio         the sound card's mixing buffer (SDL_AUDIODRIVER)
//   quaverly_process_bench alert-quads FILE [FRAMES]
//                                        the quads of FRAMES frames of a played Alert game,
//                                        as JSON, for the peer to draw the very same scene
//   quaverly_process_bench main-quads FILE [FRAMES]
//                                        the same for the main screen as the game comes up
//   quaverly_process_bench draw-counted ours|floor|fill [FRAMES]
//                                        the 768x1024 Alert frames drawn by one contender,
//                                        only the draws counted when run under callgrind
#include <SDL.h>
#include <SDL_mixer.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's header the counted runs count nothing; bench/run then skips them.
#define CALLGRIND_TOGGLE_COLLECT \
    do {                         \
    } while (0)
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include "bench/bot.h"
#include "bench/plain_floor.h"
#include "bench/quad_recorder.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "game/board.h"
#include "host/builtin_host.h"
#include "pixel_ops.h"
#include "render_scene.h"
#include "runner/hands.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Resident and peak resident memory of this process in KiB, from /proc/self/status.
long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

eng::Director& director() { return eng::Director::instance(); }

size_t countNodes(const eng::Node* node) {
    size_t n = 1;
    for (const eng::Node* child : node->getChildren()) n += countNodes(child);
    return n;
}

int fail(const char* what) {
    std::printf("{\"ok\": false, \"error\": \"%s\"}\n", what);
    bench::shutDown();
    return 1;
}

// --- a whole Classic game ---------------------------------------------------------------

int runClassic() {
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    if (!bench::launch(3)) return fail("no launch");
    if (!bench::enterMode(ModeId::Classic)) return fail("no Classic board");
    int taps = 0;
    // A quick player: one tap, then four frames (fifteen taps a second).
    for (int guard = 0; guard < 20000 && bench::boardRunning("Piano_Classic"); ++guard) {
        if (bench::tapBlackTile()) ++taps;
        hands::frames(4);
        PianoBoard* b = hands::board();
        if (b && b->tapped_count >= b->target_count) break;
    }
    PianoBoard* b = hands::board();
    if (!b || b->tapped_count != 100)
        return fail("the game did not end with 100 black tiles tapped");
    for (int i = 0; i < 600 && !b->popup()->popup_layer; ++i) hands::frames(1);
    if (!b->popup()->popup_layer) return fail("no result popup");
    const double cpu = cpuSeconds() - cpu0;
    const double wall = secondsSince(wall0);
    const unsigned long long frames = director().frameCount();
    std::printf(
        "{\"ok\": true, \"taps\": %d, \"frames\": %llu, \"cpu_s\": %.6f, \"wall_s\": %.6f, "
        "\"frames_per_cpu_s\": %.1f}\n",
        taps, frames, cpu, wall, static_cast<double>(frames) / cpu);
    std::fflush(stdout);
    bench::shutDown();
    return 0;
}

// --- launch to the first drawn frame ----------------------------------------------------

int runFirstFrame() {
    const auto wall0 = Clock::now();
    if (!bench::launch(1)) return fail("no launch");
    auto renderer = eng::Renderer::createSoftware(768, 1024);
    renderer->draw(director().getRunningScene());
    // The frame is drawn: the outside clock stops when it reads this line.
    std::printf("{\"ok\": true, \"in_process_ms\": %.3f, \"frames\": %llu}\n",
                secondsSince(wall0) * 1e3, director().frameCount());
    std::fflush(stdout);
    renderer.reset();
    bench::shutDown();
    return 0;
}

// --- an hour of play ----------------------------------------------------------------------

constexpr int kMinute = 3600;  // frames

class HourRun {
public:
    HourRun(bool draw, bool pauseBeforeLast) : draw_(draw), pauseBeforeLast_(pauseBeforeLast) {
        if (draw_) renderer_ = eng::Renderer::createSoftware(768, 1024);
    }

    // One frame of the game: its logic and (when drawing) its picture, timed in this
    // thread's CPU time (on a shared machine the wall clock also counts the time other
    // processes held the core). The bot's look at the tree happens between frames and is
    // not counted. Under callgrind (--collect-atstart=no) only the frames of the first and
    // the last minute are counted, each minute dumped on its own.
    void frame() {
        const bool counted = minute_ == 0 || minute_ == last_;
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        const double t0 = threadCpuMicros();
        director().stepFrame();
        if (renderer_) renderer_->draw(director().getRunningScene());
        const double us = threadCpuMicros() - t0;
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        if (minute_ == 0) costs_[0].push_back(us);
        if (minute_ == last_) costs_[1].push_back(us);
        thisMinute_.push_back(us);
        ++inMinute_;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    template <class Done>
    bool until(Done done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    bool screenIs(const char* name) {
        return until([&] { return hands::screen() == name; }, 300);
    }

    // One minute: the mode selection, an Arcade game played until the minute's 40th second
    // and then lost on purpose, its result popup, back to the main screen and in again; then idle
    // frames on the mode selection to the minute's end.
    bool minute() {
        inMinute_ = 0;
        if (!bench::tap("deco_tile[3]") || !screenIs("Piano_Arcade")) return false;
        frames(70);
        if (!bench::tapBlackTile()) return false;
        while (inMinute_ < 2400) {
            if (!bench::boardRunning("Piano_Arcade")) return false;
            bench::tapBlackTile();
            frame();
        }
        eng::Node* plain = hands::plainTile();
        for (int i = 0; !plain && i < 60; ++i) {
            frame();
            plain = hands::plainTile();
        }
        if (!plain) return false;
        hands::tapView(hands::viewCentre(*plain));
        PianoBoard* b = hands::board();
        if (!b || !until([&] { return b->popup()->popup_layer != nullptr; }, 600)) return false;
        frames(75);
        if (!bench::tap("level_button") || !screenIs("Main_LevelScreen")) return false;
        frames(45);
        if (!bench::tap("back_button") || !screenIs("MainScreen")) return false;
        frames(45);
        if (!bench::tap("play_button") || !screenIs("Main_LevelScreen")) return false;
        if (inMinute_ > kMinute - 45) return false;
        frames(kMinute - inMinute_);
        return true;
    }

    struct Snapshot {
        long rssKiB = 0;
        size_t heapBytes = 0;  // in use by malloc, freed memory the process keeps aside
        size_t nodes = 0, pending = 0, actions = 0;
        size_t hostCalls = 0;  // the built-in host's record of the calls it received
    };
    static Snapshot snapshot() {
        Snapshot s;
        s.rssKiB = statusKiB("VmRSS:");
        const struct mallinfo2 m = mallinfo2();
        s.heapBytes = m.uordblks + m.hblkhd;  // small blocks and large (mapped) ones
        if (const eng::Scene* scene = director().getRunningScene()) s.nodes = countNodes(scene);
        s.pending = director().scheduler().pendingCount();
        s.actions = director().actions().size();
        s.hostCalls = builtinHostCalls().size();
        return s;
    }

    int run(int totalFrames) {
        if (!bench::launch(5)) return fail("no launch");
        if (draw_ && !renderer_) return fail("no renderer");
        frames(45);
        if (!bench::tap("play_button") || !screenIs("Main_LevelScreen"))
            return fail("no mode selection");
        frames(45);
        const int minutes = std::max(1, totalFrames / kMinute);
        last_ = minutes - 1;
        // Our own records are sized now, so that the heap read at each minute's end is the
        // game's alone.
        for (auto& c : costs_) c.reserve(kMinute);
        thisMinute_.reserve(kMinute);
        for (auto* v : {&perMinute_, &rssPerMinute_, &heapPerMinute_})
            v->reserve(static_cast<size_t>(minutes));
        Snapshot first, final;
        for (minute_ = 0; minute_ < minutes; ++minute_) {
            if (pauseBeforeLast_ && minute_ == last_ && minute_ > 0) {
                // The runner measures a fresh process's first minute now, right beside
                // this last one, then lets it go on with a line on standard input.
                std::printf("{\"pause\": true}\n");
                std::fflush(stdout);
                char line[64];
                if (!std::fgets(line, sizeof line, stdin)) return fail("no go-ahead");
            }
            if (!minute()) {
                std::fprintf(stderr, "bench: minute %d broke off on %s\n", minute_ + 1,
                             hands::screen().c_str());
                return fail("the bot lost its way");
            }
            if (minute_ == 0) CALLGRIND_DUMP_STATS_AT("first minute");
            if (minute_ == last_ && minute_ > 0) CALLGRIND_DUMP_STATS_AT("last minute");
            const Snapshot now = snapshot();
            if (minute_ == 0) first = now;
            if (minute_ == last_) final = now;
            rssPerMinute_.push_back(static_cast<double>(now.rssKiB));
            heapPerMinute_.push_back(static_cast<double>(now.heapBytes) / 1024);
            perMinute_.push_back(median(thisMinute_));
            thisMinute_.clear();
        }
        auto mean = [](const std::vector<double>& v) {
            double s = 0;
            for (double x : v) s += x;
            return v.empty() ? 0.0 : s / static_cast<double>(v.size());
        };
        std::printf(
            "{\"ok\": true, \"frames\": %llu, \"minutes\": %d, \"drawn\": %s, "
            "\"first_minute_median_us\": %.3f, \"last_minute_median_us\": %.3f, "
            "\"first_minute_mean_us\": %.3f, \"last_minute_mean_us\": %.3f, "
            "\"rss_first_kib\": %ld, \"rss_last_kib\": %ld, \"peak_rss_kib\": %ld, "
            "\"nodes\": [%zu, %zu], \"scheduled\": [%zu, %zu], \"actions\": [%zu, %zu], "
            "\"host_calls\": [%zu, %zu], "
            "\"minute_medians_us\": [%s], \"rss_kib_per_minute\": [%s], "
            "\"heap_kib_per_minute\": [%s]}\n",
            director().frameCount(), minutes, draw_ ? "true" : "false", median(costs_[0]),
            median(costs_[1]), mean(costs_[0]), mean(costs_[1]), first.rssKiB, final.rssKiB,
            statusKiB("VmHWM:"), first.nodes, final.nodes, first.pending, final.pending,
            first.actions, final.actions, first.hostCalls, final.hostCalls,
            joined(perMinute_).c_str(), joined(rssPerMinute_).c_str(),
            joined(heapPerMinute_).c_str());
        std::fflush(stdout);

        renderer_.reset();
        bench::shutDown();
        return 0;
    }

private:
    static std::string joined(const std::vector<double>& v) {
        std::string out;
        char number[32];
        for (double x : v) {
            std::snprintf(number, sizeof number, "%s%.3f", out.empty() ? "" : ", ", x);
            out += number;
        }
        return out;
    }

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
    }

    bool draw_;
    bool pauseBeforeLast_;
    std::vector<double> thisMinute_, perMinute_, rssPerMinute_, heapPerMinute_;
    std::unique_ptr<eng::Renderer> renderer_;
    std::vector<double> costs_[2];
    int minute_ = 0, last_ = 0, inMinute_ = 0;
};

// --- the mixing buffer --------------------------------------------------------------------

std::atomic<int> mixedBytes{0};

int runAudio() {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backend = eng::createSoundCardAudioBackend();
    const int frames = eng::soundCardBufferFrames(), rate = eng::soundCardRate();
    // What the mixer really hands the device each time, seen from its post-mix hook.
    Mix_SetPostMix([](void*, Uint8*, int len) { mixedBytes = len; }, nullptr);
    for (int i = 0; i < 100 && mixedBytes == 0; ++i) SDL_Delay(5);
    Mix_SetPostMix(nullptr, nullptr);
    int rateSeen = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rateSeen, &format, &channels);
    const int bytesPerFrame = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    const char* driver = SDL_GetCurrentAudioDriver();
    std::printf(
        "{\"ok\": %s, \"driver\": \"%s\", \"buffer_frames\": %d, \"rate\": %d, "
        "\"mixed_frames\": %d, \"buffer_ms\": %.3f}\n",
        frames > 0 ? "true" : "false", driver ? driver : "", frames, rate,
        bytesPerFrame > 0 ? mixedBytes.load() / bytesPerFrame : 0,
        rate > 0 ? 1e3 * frames / rate : 0.0);
    std::fflush(stdout);
    backend.reset();
    return frames > 0 ? 0 : 1;
}

// --- the quads of a played Alert game ---------------------------------------------------

// The peer is handed what our renderer draws: every frame's upright quads in drawing order,
// each source once. The same seed and player as BM_DrawAlertFrame.
// The quads of frameCount frames of the running scene after a warm-up; when alert, of a
// played Alert game, else of the main screen as the game comes up (what the web page shows
// when it is measured).
int runQuads(bool alert, const char* path, int frameCount) {
    if (alert ? !bench::startBoard(7, ModeId::Alert) : !bench::launch(7))
        return fail(alert ? "the Alert board did not start" : "no launch");
    bench::QuadRecorder recorder;
    bench::QuadRecord record;
    record.width = 768;
    record.height = 1024;
    std::vector<eng::render::DrawItem> items;
    for (int f = 0; f < 60 + frameCount; ++f) {
        if (alert) bench::tapBlackTile();
        director().stepFrame();
        if (f < 60) continue;  // the same warm-up as the drawn cases
        items.clear();
        eng::render::collectDrawItems(director().getRunningScene(), record.width, record.height,
                                      items);
        record.frames.push_back(recorder.frame(items));
    }
    record.sources = recorder.sources();
    if (alert && !bench::boardRunning("Piano_Alert")) return fail("the bot lost the game");
    if (!bench::writeQuads(path, record)) return fail("cannot write the quads file");
    std::printf("{\"ok\": true, \"frames\": %d, \"sources\": %zu, \"skipped\": %d}\n", frameCount,
                record.sources.size(), recorder.skipped());
    std::fflush(stdout);
    bench::shutDown();
    return 0;
}

// The Alert frames of the drawn cases (same seed, same player, same warm-up), drawn by one
// contender: our renderer, the plain SDL floor, or one fill of every pixel. Only the draws
// are counted, so the instructions a frame do not move with the machine's load; each
// contender runs in a process of its own, on the very same frames.
int runDrawCounted(const std::string& who, int frameCount) {
    constexpr int kW = 768, kH = 1024;
    if (who != "ours" && who != "floor" && who != "fill") return fail("no such contender");
    if (!bench::startBoard(7, ModeId::Alert)) return fail("the Alert board did not start");
    auto renderer = eng::Renderer::createSoftware(kW, kH);
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    if (!frame) return fail("no frame surface");
    bench::PlainFloor floor;
    bench::QuadRecorder recorder;
    std::vector<eng::render::DrawItem> items;
    std::vector<bench::Quad> quads;
    size_t quadCount = 0;
    for (int f = 0; f < 60 + frameCount; ++f) {
        bench::tapBlackTile();
        director().stepFrame();
        const bool counted = f >= 60;  // the same warm-up as the drawn cases
        if (who == "floor") {
            items.clear();
            eng::render::collectDrawItems(director().getRunningScene(), kW, kH, items);
            quads = recorder.frame(items);
            floor.prepare(recorder.sources(), quads, frame);
            quadCount += quads.size();
        }
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        if (who == "ours")
            renderer->draw(director().getRunningScene());
        else if (who == "floor")
            floor.draw(quads, frame);
        else
            eng::pixel::fillRect(frame, {0, 0, kW, kH}, static_cast<uint32_t>(f) & 0xFFu);
        if (counted) CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT("draws");
    const bool running = bench::boardRunning("Piano_Alert");
    SDL_FreeSurface(frame);
    renderer.reset();
    bench::shutDown();
    if (!running) return fail("the bot lost the game");
    std::printf("{\"ok\": true, \"frames\": %d, \"quads\": %.2f}\n", frameCount,
                static_cast<double>(quadCount) / (60 + frameCount));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Logs go to standard error; standard output carries only the result line.
    if (mode == "classic") return runClassic();
    if (mode == "first-frame") return runFirstFrame();
    if (mode == "audio") return runAudio();
    if ((mode == "alert-quads" || mode == "main-quads") && argc > 2)
        return runQuads(mode == "alert-quads", argv[2], argc > 3 ? std::atoi(argv[3]) : 600);
    if (mode == "draw-counted" && argc > 2)
        return runDrawCounted(argv[2], argc > 3 ? std::atoi(argv[3]) : 300);
    if (mode == "hour") {
        int frames = 216000;
        bool draw = true, pause = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--no-draw") == 0)
                draw = false;
            else if (std::strcmp(argv[i], "--pause-before-last") == 0)
                pause = true;
            else
                frames = std::atoi(argv[i]);
        }
        return HourRun(draw, pause).run(frames);
    }
    std::fprintf(stderr,
                 "usage: %s classic|first-frame|hour [FRAMES] [--no-draw] "
                 "[--pause-before-last]|audio|alert-quads|main-quads FILE [FRAMES]|"
                 "draw-counted ours|floor|fill [FRAMES]\n",
                 argv[0]);
    return 2;
}
