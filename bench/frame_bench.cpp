// Per-frame costs of the running game, as Google Benchmark cases:
// - the logic of one Arcade frame (actions, scheduler, the player's taps), no drawing;
// - one drawn frame of the Alert board with our software renderer, at 768x1024 and at a
//   large phone's 1440x3120;
// - the same frame drawn the way a good plain SDL program would (the floor): every image
//   scaled and tinted once for each size and colour it shows at, then one SDL_BlitSurface
//   per quad onto the frame, blending only where the pixels are translucent.
// Every case plays a real game: the bot taps each black tile as it comes into view, so the
// board glides on for as long as the case runs. A case whose game ends reports an error.
// The drawn cases also time each frame on its own, for the median and the best frame.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "bench/bot.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "game/board.h"
#include "render_scene.h"
#include "text.h"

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
    if (!bench::startBoard(kSeed, "deco_tile[3]", "Piano_Arcade")) {
        state.SkipWithError("the Arcade board did not start");
        return;
    }
    benchmark::IterationCount taps = 0;
    bench::frames(30);  // the glide has begun: every tile carries its move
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
    if (!bench::startBoard(kSeed, "deco_tile[3]", "Piano_Arcade")) {
        state.SkipWithError("the Arcade board did not start");
        return;
    }
    bench::frames(30);
    for (auto _ : state) benchmark::DoNotOptimize(bench::lowestBlackTile());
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
        ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count());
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
    if (!bench::startBoard(kSeed, "deco_tile[7]", "Piano_Alert")) {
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
    state.counters["copies_per_frame"] = benchmark::Counter(static_cast<double>(cache.made - copiesBefore),
                                                            benchmark::Counter::kAvgIterations);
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
class FloorRenderer {
public:
    FloorRenderer() { frame_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888); }
    ~FloorRenderer() {
        for (auto& c : copies_) SDL_FreeSurface(c.second);
        for (auto& i : images_) SDL_FreeSurface(i.second);
        SDL_FreeSurface(frame_);
    }
    bool ok() const { return frame_ != nullptr; }

    /// Makes the copies the quads need (outside the timed part, like a game's loading).
    void prepare(const std::vector<eng::render::DrawItem>& items) {
        for (const auto& item : items) (void)copyFor(item);
    }

    void draw(const std::vector<eng::render::DrawItem>& items) {
        for (const auto& item : items) {
            SDL_Rect at;
            SDL_Surface* copy = copyFor(item, &at);
            if (copy) SDL_BlitSurface(copy, nullptr, frame_, &at);
        }
    }

    int skipped() const { return skipped_; }

private:
    using Key = std::tuple<const void*, unsigned, int, int, int, int, uint32_t>;

    // The copy of item's source at its size, colour and opacity, cut to the part inside the
    // frame; at (when given) is where it goes.
    SDL_Surface* copyFor(const eng::render::DrawItem& item, SDL_Rect* at = nullptr) {
        using eng::render::DrawKind;
        if (!item.axisAligned || item.kind == DrawKind::Placeholder) {
            ++skipped_;
            return nullptr;
        }
        const SDL_Rect rect = eng::render::snappedRect(item);
        const SDL_Rect whole{0, 0, kWidth, kHeight};
        SDL_Rect shown;
        if (!SDL_IntersectRect(&rect, &whole, &shown)) return nullptr;
        if (at) *at = shown;
        const bool text = item.kind == DrawKind::Text;
        const void* source = text ? static_cast<const void*>(item.label) : static_cast<const void*>(item.file);
        const unsigned revision = text ? item.label->revision() * 1024u + static_cast<unsigned>(item.textPixels) : 0;
        const uint32_t colour = static_cast<uint32_t>(item.color.r) << 24 | static_cast<uint32_t>(item.color.g) << 16 |
                                static_cast<uint32_t>(item.color.b) << 8 | item.opacity;
        const Key key{source, revision, rect.w, rect.h, shown.x - rect.x, shown.y - rect.y, colour};
        auto found = copies_.find(key);
        if (found != copies_.end()) return found->second;
        SDL_Surface* copy = make(item, rect, shown);
        copies_.emplace(key, copy);
        return copy;
    }

    SDL_Surface* make(const eng::render::DrawItem& item, const SDL_Rect& rect, const SDL_Rect& shown) {
        SDL_Surface* image = nullptr;
        bool ownImage = false;
        if (item.kind == eng::render::DrawKind::Text) {
            image = eng::text::renderWhite(item.label->getString(), item.label->getFontFile(), item.textPixels,
                                           item.label->getHAlign());
            ownImage = true;
        } else {
            image = imageOf(*item.file);
        }
        if (!image) return nullptr;
        // The part of the image that shows, scaled to the part of the quad that shows.
        const float fx = static_cast<float>(image->w) / static_cast<float>(rect.w);
        const float fy = static_cast<float>(image->h) / static_cast<float>(rect.h);
        SDL_Rect from{static_cast<int>(static_cast<float>(shown.x - rect.x) * fx),
                      static_cast<int>(static_cast<float>(shown.y - rect.y) * fy),
                      std::max(1, static_cast<int>(static_cast<float>(shown.w) * fx)),
                      std::max(1, static_cast<int>(static_cast<float>(shown.h) * fy))};
        SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, shown.w, shown.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (scaled) {
            SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
            SDL_SetSurfaceColorMod(image, item.color.r, item.color.g, item.color.b);
            SDL_BlitScaled(image, &from, scaled, nullptr);
            SDL_SetSurfaceColorMod(image, 255, 255, 255);
        }
        const bool opaque = item.kind != eng::render::DrawKind::Text && isOpaque(image);
        if (ownImage) SDL_FreeSurface(image);
        if (!scaled) return nullptr;
        if (!opaque) {
            SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(scaled, item.opacity);
            return scaled;
        }
        // Opaque pixels: the frame's own format, a plain copy unless the node is see-through.
        SDL_Surface* plain = SDL_ConvertSurface(scaled, frame_->format, 0);
        SDL_FreeSurface(scaled);
        if (!plain) return nullptr;
        SDL_SetSurfaceBlendMode(plain, item.opacity == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(plain, item.opacity);
        return plain;
    }

    SDL_Surface* imageOf(const std::string& file) {
        auto found = images_.find(file);
        if (found != images_.end()) return found->second;
        SDL_Surface* image = nullptr;
        const std::string path = eng::FileUtils::instance().fullPathFor(file);
        if (SDL_Surface* raw = path.empty() ? nullptr : IMG_Load(path.c_str())) {
            image = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(raw);
        }
        images_.emplace(file, image);
        return image;
    }

    static bool isOpaque(const SDL_Surface* s) {
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if ((row[x] >> 24) != 0xFF) return false;
        }
        return true;
    }

    SDL_Surface* frame_ = nullptr;
    std::map<Key, SDL_Surface*> copies_;
    std::unordered_map<std::string, SDL_Surface*> images_;
    int skipped_ = 0;
};

void BM_DrawAlertFrameFloor(benchmark::State& state) {
    if (!bench::startBoard(kSeed, "deco_tile[7]", "Piano_Alert")) {
        state.SkipWithError("the Alert board did not start");
        return;
    }
    FloorRenderer floor;
    if (!floor.ok()) {
        state.SkipWithError("no frame surface");
        bench::shutDown();
        return;
    }
    std::vector<eng::render::DrawItem> items;
    auto collect = [&] {
        items.clear();
        eng::render::collectDrawItems(director().getRunningScene(), kWidth, kHeight, items);
        floor.prepare(items);
    };
    warmUp([&] {
        collect();
        floor.draw(items);
    });
    benchmark::IterationCount taps = 0;
    size_t quads = 0;
    FrameTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        playFrame(taps);
        collect();
        quads += items.size();
        state.ResumeTiming();
        times.start();
        floor.draw(items);
        times.stop();
    }
    if (!bench::boardRunning("Piano_Alert")) state.SkipWithError("the bot lost the game");
    state.counters["quads"] =
        benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kAvgIterations);
    state.counters["skipped"] = floor.skipped();
    times.report(state);
    bench::shutDown();
}
BENCHMARK(BM_DrawAlertFrameFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
