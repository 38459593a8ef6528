// Per-frame costs of the running game, as Google Benchmark cases:
// - the logic of one Arcade frame (actions, scheduler, the player's taps), no drawing;
// - one drawn frame of the Alert board with our software renderer, at 768x1024 and at a
//   large phone's 1440x3120;
// - the same frame drawn the way a good plain SDL program would (the floor): every image
//   scaled and tinted once for each size and colour it shows at, then one SDL_BlitSurface
//   per quad onto the frame, blending only where the pixels are translucent;
// - one fill of every pixel of the 768x1024 frame, the least any frame can cost.
// Every case plays a real game: the bot taps each black tile as it comes into view, so the
// board glides on for as long as the case runs. A case whose game ends reports an error.
// The drawn cases also time each frame on its own, for the median and the best frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bot.h"
#include "bench/plain_floor.h"
#include "bench/quad_recorder.h"
#include "engine/director.h"
#include "engine/renderer.h"
#include "game/board.h"
#include "pixel_ops.h"
#include "render_scene.h"
#include "runner/hands.h"

namespace {

constexpr int kWidth = 768, kHeight = 1024;
constexpr unsigned long long kSeed = 7;

eng::Director& director() { return eng::Director::instance(); }

// One frame of play: the player's tap (when a black tile shows), then the frame.
void playFrame(benchmark::IterationCount& taps) {
    if (bench::tapBlackTile()) ++taps;
    director().stepFrame();
}

void BM_ArcadeFrameLogic(benchmark::State& state) {
    if (!bench::startBoard(kSeed, ModeId::Arcade)) {
        state.SkipWithError("the Arcade board did not start");
        return;
    }
    benchmark::IterationCount taps = 0;
    hands::frames(30);  // the glide has begun: every tile carries its move
    for (auto _ : state) playFrame(taps);
    if (!bench::boardRunning("Piano_Arcade")) state.SkipWithError("the bot lost the game");
    state.counters["taps_per_frame"] =
        benchmark::Counter(static_cast<double>(taps), benchmark::Counter::kAvgIterations);
    state.counters["actions"] = static_cast<double>(director().actions().size());
    bench::shutDown();
}
BENCHMARK(BM_ArcadeFrameLogic)->Unit(benchmark::kMicrosecond);

// The player's share of the case above: its look for a black tile, which a real frame of
// the game does not pay.
void BM_ArcadeBotLook(benchmark::State& state) {
    if (!bench::startBoard(kSeed, ModeId::Arcade)) {
        state.SkipWithError("the Arcade board did not start");
        return;
    }
    hands::frames(30);
    for (auto _ : state) benchmark::DoNotOptimize(hands::lowestBlackTile());
    bench::shutDown();
}
BENCHMARK(BM_ArcadeBotLook)->Unit(benchmark::kMicrosecond);

// Plays a few frames with drawing so the caches hold what a running game uses.
template <class Draw>
void warmUp(Draw draw) {
    benchmark::IterationCount taps = 0;
    for (int f = 0; f < 60; ++f) {
        playFrame(taps);
        draw();
    }
}

// Each frame's draw time on its own: the median and the best frame, in milliseconds.
class FrameTimes {
public:
    void start() { t0_ = std::chrono::steady_clock::now(); }
    void stop() {
        ms_.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_)
                .count());
    }
    void report(benchmark::State& state) {
        if (ms_.empty()) return;
        std::sort(ms_.begin(), ms_.end());
        state.counters["frame_median_ms"] = ms_[ms_.size() / 2];
        state.counters["frame_best_ms"] = ms_.front();
    }

private:
    std::chrono::steady_clock::time_point t0_;
    std::vector<double> ms_;
};

void drawAlertFrames(benchmark::State& state, int width, int height) {
    if (!bench::startBoard(kSeed, ModeId::Alert)) {
        state.SkipWithError("the Alert board did not start");
        return;
    }
    auto renderer = eng::Renderer::createSoftware(width, height);
    warmUp([&] { renderer->draw(director().getRunningScene()); });
    benchmark::IterationCount taps = 0;
    std::vector<eng::render::DrawItem> items;
    size_t quads = 0;
    FrameTimes times;
    const unsigned long long copiesBefore = renderer->cacheStats().made;
    for (auto _ : state) {
        state.PauseTiming();
        playFrame(taps);
        items.clear();
        eng::render::collectDrawItems(director().getRunningScene(), width, height, items);
        quads += items.size();
        state.ResumeTiming();
        times.start();
        renderer->draw(director().getRunningScene());
        times.stop();
    }
    if (!bench::boardRunning("Piano_Alert")) state.SkipWithError("the bot lost the game");
    state.counters["quads"] =
        benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kAvgIterations);
    times.report(state);
    const auto cache = renderer->cacheStats();
    // A cache that holds what the board draws makes no copies once warm, whatever the load.
    state.counters["copies_per_frame"] = benchmark::Counter(
        static_cast<double>(cache.made - copiesBefore), benchmark::Counter::kAvgIterations);
    state.counters["cache_mib"] = static_cast<double>(cache.bytes) / (1 << 20);
    state.counters["cache_budget_mib"] = static_cast<double>(cache.budget) / (1 << 20);
    renderer.reset();
    bench::shutDown();
}

void BM_DrawAlertFrame(benchmark::State& state) { drawAlertFrames(state, kWidth, kHeight); }
BENCHMARK(BM_DrawAlertFrame)->Unit(benchmark::kMillisecond);

// A large phone's window: the scaled copies of the tiles take several times the memory.
void BM_DrawAlertFrameLarge(benchmark::State& state) { drawAlertFrames(state, 1440, 3120); }
BENCHMARK(BM_DrawAlertFrameLarge)->Unit(benchmark::kMillisecond);

// The floor: the same quads, drawn by a plain SDL program that prepares its images well.
void BM_DrawAlertFrameFloor(benchmark::State& state) {
    if (!bench::startBoard(kSeed, ModeId::Alert)) {
        state.SkipWithError("the Alert board did not start");
        return;
    }
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!frame) {
        state.SkipWithError("no frame surface");
        bench::shutDown();
        return;
    }
    bench::PlainFloor floor;
    bench::QuadRecorder recorder;
    std::vector<eng::render::DrawItem> items;
    std::vector<bench::Quad> quads;
    auto collect = [&] {
        items.clear();
        eng::render::collectDrawItems(director().getRunningScene(), kWidth, kHeight, items);
        quads = recorder.frame(items);
        floor.prepare(recorder.sources(), quads, frame);
    };
    warmUp([&] {
        collect();
        floor.draw(quads, frame);
    });
    benchmark::IterationCount taps = 0;
    size_t count = 0;
    FrameTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        playFrame(taps);
        collect();
        count += quads.size();
        state.ResumeTiming();
        times.start();
        floor.draw(quads, frame);
        times.stop();
    }
    if (!bench::boardRunning("Piano_Alert")) state.SkipWithError("the bot lost the game");
    state.counters["quads"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    state.counters["skipped"] = recorder.skipped();
    times.report(state);
    SDL_FreeSurface(frame);
    bench::shutDown();
}
BENCHMARK(BM_DrawAlertFrameFloor)->Unit(benchmark::kMillisecond);

// The fill floor: every pixel of the 768x1024 frame written once, as one fill (the fill our
// renderer uses for its plain areas). A frame of the board can come no cheaper.
void BM_FillFrame(benchmark::State& state) {
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!frame) {
        state.SkipWithError("no frame surface");
        return;
    }
    FrameTimes times;
    uint32_t colour = 0;
    for (auto _ : state) {
        times.start();
        eng::pixel::fillRect(frame, {0, 0, kWidth, kHeight}, ++colour & 0xFFu);
        benchmark::DoNotOptimize(frame->pixels);
        benchmark::ClobberMemory();
        times.stop();
    }
    times.report(state);
    SDL_FreeSurface(frame);
}
BENCHMARK(BM_FillFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
