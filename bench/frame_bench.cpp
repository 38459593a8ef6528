// Per-frame costs of the running game, as Google Benchmark cases:
// - the logic of one Arcade frame (actions, scheduler, the player's taps), no drawing;
// - one drawn frame of the Alert board with our software renderer;
// - the same frame drawn the plainest way SDL offers (the floor): the same images as
//   textures, one SDL_RenderCopy per quad in our drawing order, blending on, on SDL's
//   software renderer over a surface, with no node tree to walk.
// Every case plays a real game: the bot taps each black tile as it comes into view, so the
// board glides on for as long as the case runs. A case whose game ends reports an error.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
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

void BM_DrawAlertFrame(benchmark::State& state) {
    if (!bench::startBoard(kSeed, "deco_tile[7]", "Piano_Alert")) {
        state.SkipWithError("the Alert board did not start");
        return;
    }
    auto renderer = eng::Renderer::createSoftware(kWidth, kHeight);
    warmUp([&] { renderer->draw(director().getRunningScene()); });
    benchmark::IterationCount taps = 0;
    std::vector<eng::render::DrawItem> items;
    size_t quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        playFrame(taps);
        items.clear();
        eng::render::collectDrawItems(director().getRunningScene(), kWidth, kHeight, items);
        quads += items.size();
        state.ResumeTiming();
        renderer->draw(director().getRunningScene());
    }
    if (!bench::boardRunning("Piano_Alert")) state.SkipWithError("the bot lost the game");
    state.counters["quads"] =
        benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kAvgIterations);
    renderer.reset();
    bench::shutDown();
}
BENCHMARK(BM_DrawAlertFrame)->Unit(benchmark::kMillisecond);

// The floor: SDL's own software renderer, given the same quads.
class FloorRenderer {
public:
    FloorRenderer() {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    }
    ~FloorRenderer() {
        for (auto& t : images_) SDL_DestroyTexture(t.second);
        for (auto& t : labels_) SDL_DestroyTexture(t.second.texture);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    bool ok() const { return renderer_ != nullptr; }

    /// Makes the textures the quads need (outside the timed part, like a game's loading).
    void prepare(const std::vector<eng::render::DrawItem>& items) {
        for (const auto& item : items) (void)textureFor(item);
    }

    void draw(const std::vector<eng::render::DrawItem>& items) {
        for (const auto& item : items) {
            SDL_Texture* t = textureFor(item);
            if (!t) continue;
            const SDL_Rect at = eng::render::snappedRect(item);
            SDL_SetTextureColorMod(t, item.color.r, item.color.g, item.color.b);
            SDL_SetTextureAlphaMod(t, item.opacity);
            SDL_RenderCopy(renderer_, t, nullptr, &at);
        }
        SDL_RenderFlush(renderer_);
    }

private:
    SDL_Texture* textureFor(const eng::render::DrawItem& item) {
        using eng::render::DrawKind;
        if (item.kind == DrawKind::Text) {
            Label& l = labels_[item.label];
            if (!l.texture || l.revision != item.label->revision() || l.pixels != item.textPixels) {
                if (l.texture) SDL_DestroyTexture(l.texture);
                l.texture = nullptr;
                SDL_Surface* s = eng::text::renderWhite(item.label->getString(),
                                                        item.label->getFontFile(),
                                                        item.textPixels, item.label->getHAlign());
                if (s) {
                    l.texture = made(s);
                    SDL_FreeSurface(s);
                }
                l.revision = item.label->revision();
                l.pixels = item.textPixels;
            }
            return l.texture;
        }
        if (item.kind != DrawKind::Image || !item.file) return nullptr;
        auto found = images_.find(*item.file);
        if (found != images_.end()) return found->second;
        SDL_Texture* t = nullptr;
        const std::string path = eng::FileUtils::instance().fullPathFor(*item.file);
        if (SDL_Surface* s = path.empty() ? nullptr : IMG_Load(path.c_str())) {
            t = made(s);
            SDL_FreeSurface(s);
        }
        images_.emplace(*item.file, t);
        return t;
    }

    SDL_Texture* made(SDL_Surface* s) {
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
        if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    }

    struct Label {
        SDL_Texture* texture = nullptr;
        unsigned revision = 0;
        int pixels = 0;
    };
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unordered_map<std::string, SDL_Texture*> images_;
    std::unordered_map<const eng::Label*, Label> labels_;
};

void BM_DrawAlertFrameFloor(benchmark::State& state) {
    if (!bench::startBoard(kSeed, "deco_tile[7]", "Piano_Alert")) {
        state.SkipWithError("the Alert board did not start");
        return;
    }
    FloorRenderer floor;
    if (!floor.ok()) {
        state.SkipWithError("no SDL software renderer");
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
    for (auto _ : state) {
        state.PauseTiming();
        playFrame(taps);
        collect();
        quads += items.size();
        state.ResumeTiming();
        floor.draw(items);
    }
    if (!bench::boardRunning("Piano_Alert")) state.SkipWithError("the bot lost the game");
    state.counters["quads"] =
        benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kAvgIterations);
    bench::shutDown();
}
BENCHMARK(BM_DrawAlertFrameFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
