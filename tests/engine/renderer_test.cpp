// Pictures from both renderer back-ends, and the text layout they draw with.
#include "engine/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine_test_util.h"
#include "render_scene.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

// Frames are half the design size: design point (x, y) lands on pixel (x/2, (1024-y)/2).
constexpr int kW = 384;
constexpr int kH = 512;
// A font name that is not in the asset folder, so every label uses the system fallback.
constexpr const char* kFont = "no-such-font.ttf";

struct Rgb {
    int r, g, b;
};

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

SurfacePtr loadPng(const fs::path& path) {
    SDL_Surface* raw = IMG_Load(path.string().c_str());
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(raw);
    return {s, SDL_FreeSurface};
}

Rgb pixelAt(const SDL_Surface* s, int x, int y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    uint32_t p = row[x];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// The pixel under a design point.
Rgb probe(const SDL_Surface* s, float x, float y) {
    return pixelAt(s, static_cast<int>(x / 2), static_cast<int>((1024 - y) / 2));
}

void expectNear(Rgb got, Rgb want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

double meanAbsDifference(const SDL_Surface* a, const SDL_Surface* b) {
    double sum = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            Rgb p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a->w * a->h);
}

void writeImage(const fs::path& path, int w, int h, const std::function<uint32_t(int, int)>& argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = argb(x, y);
    }
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quaverly_render_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Pictures are written beside the assets, not over them (the game refuses that).
        assets_ = dir_ / "assets";
        fs::create_directories(assets_);
        writeImage(assets_ / "white.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        // A white disc on transparency: exercises per-pixel alpha.
        writeImage(assets_ / "disc.png", 32, 32, [](int x, int y) {
            float dx = x - 15.5f, dy = y - 15.5f;
            return dx * dx + dy * dy < 15.0f * 15.0f ? 0xFFFFFFFFu : 0x00FFFFFFu;
        });
        // Opaque, red on its left half and blue on its right: not one plain colour.
        writeImage(assets_ / "halves.png", 64, 8,
                   [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF0000FFu; });
        eng::Director::instance().reset();
        enginetest::useTestView();
        eng::FileUtils::instance().setAssetRoot(assets_.string());
        eng::setLogSink([this](const std::string& line) { logs_.push_back(line); });
    }

    void TearDown() override {
        eng::Director::instance().reset();
        eng::setLogSink(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static eng::Sprite* addSprite(eng::Node* parent, const char* file, eng::Vec2 at, float scale,
                                  eng::Color3B color = eng::colors::kWhite, uint8_t opacity = 255,
                                  int z = 0) {
        auto* s = parent->addChild(eng::Sprite::create(file), z);
        s->setPosition(at);
        s->setScale(scale);
        s->setColor(color);
        s->setOpacity(opacity);
        return s;
    }

    // A white backdrop over the whole design area.
    static std::unique_ptr<eng::Scene> whiteScene() {
        auto scene = eng::Scene::create();
        addSprite(scene.get(), "white.png", {384, 512}, 1)->setScale(768 / 8.0f, 1024 / 8.0f);
        return scene;
    }

    SurfacePtr drawSoftware(const eng::Scene* scene, const char* name) {
        auto r = eng::Renderer::createSoftware(kW, kH);
        r->draw(scene);
        EXPECT_TRUE(r->savePng((dir_ / name).string()));
        return loadPng(dir_ / name);
    }

    // SDL's software renderer stands in for a window's accelerated one.
    SurfacePtr drawGeometry(const eng::Scene* scene, const char* name) {
        SDL_Surface* target =
            SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        {
            auto r = eng::render::createGeometryRenderer(SDL_CreateSoftwareRenderer(target),
                                                         nullptr, true, kW, kH);
            r->draw(scene);
            EXPECT_TRUE(r->savePng((dir_ / name).string()));
        }
        SDL_FreeSurface(target);
        return loadPng(dir_ / name);
    }

    // Both back-ends' pictures of scene.
    std::vector<SurfacePtr> drawBoth(const eng::Scene* scene) {
        std::vector<SurfacePtr> v;
        v.push_back(drawSoftware(scene, "software.png"));
        v.push_back(drawGeometry(scene, "geometry.png"));
        return v;
    }

    // Both renderers' frames, byte for byte.
    void expectSamePicture(eng::Renderer& one, eng::Renderer& other) {
        ASSERT_TRUE(one.savePng((dir_ / "one.png").string()));
        ASSERT_TRUE(other.savePng((dir_ / "other.png").string()));
        auto a = loadPng(dir_ / "one.png");
        auto b = loadPng(dir_ / "other.png");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(meanAbsDifference(a.get(), b.get()), 0.0);
    }

    fs::path dir_, assets_;
    std::vector<std::string> logs_;
};

TEST_F(RendererTest, BackEndsDrawTheSamePicture) {
    auto scene = whiteScene();
    addSprite(scene.get(), "white.png", {200, 800}, 20, eng::colors::kYellow);
    addSprite(scene.get(), "white.png", {560, 800}, 20, eng::colors::kBlack, 128);
    // The board's squeezed, lowered layer with a rotated child: design (x, y) shows at
    // (x, 0.85 y - 13.2).
    auto* layer = scene->addChild(std::make_unique<eng::Layer>());
    layer->setScaleY(0.85f);
    layer->setPosition(0, -90);
    addSprite(layer, "white.png", {384, 400}, 20, {0, 0, 255})->setRotation(30);
    addSprite(layer, "disc.png", {150, 300}, 4, eng::colors::kGreen);
    auto* label = scene->addChild(eng::Label::create("Hello Привет", kFont, 60));
    label->setPosition(384, 950);
    label->setColor(eng::colors::kRed);

    addSprite(scene.get(), "halves.png", {384, 650}, 4, eng::colors::kWhite, 128);

    auto pictures = drawBoth(scene.get());
    ASSERT_TRUE(pictures[0] && pictures[1]);
    EXPECT_LT(meanAbsDifference(pictures[0].get(), pictures[1].get()), 1.5);
    for (size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "software" : "geometry");
        const SDL_Surface* p = pictures[k].get();
        expectNear(probe(p, 200, 800), {255, 255, 0}, 2);
        expectNear(probe(p, 560, 800), {127, 127, 127}, 3);
        expectNear(probe(p, 384, 0.85f * 400 - 13.2f), {0, 0, 255}, 2);
        expectNear(probe(p, 150, 0.85f * 300 - 13.2f), {0, 255, 0}, 2);
        expectNear(probe(p, 20, 20), {255, 255, 255}, 0);
        // Half-opaque two-colour image over white: each half keeps its own colour.
        expectNear(probe(p, 384 - 64, 650), {255, 127, 127}, 3);
        expectNear(probe(p, 384 + 64, 650), {127, 127, 255}, 3);
        // Turned 30 degrees, the 160-point square spans 80/cos 30 = 92 points either side of
        // its centre along the centre line, where an upright one would stop at 80.
        expectNear(probe(p, 384 + 86, 0.85f * 400 - 13.2f), {0, 0, 255}, 2);
        // Red text shows somewhere along the label's line.
        int red = 0;
        for (int x = 0; x < kW; ++x) {
            Rgb c = pixelAt(p, x, (1024 - 950) / 2);
            red += c.r > 200 && c.g < 80 && c.b < 80;
        }
        EXPECT_GT(red, 5);
    }
}

TEST_F(RendererTest, ColourOpacityOrderAndVisibilityBelongToEachNode) {
    const eng::Color3B blue{0, 0, 255};
    struct Case {
        const char* what;
        std::function<void(eng::Scene*)> build;  // draws around design point (384, 512)
        Rgb want;
        int tolerance;
    };
    const Case cases[] = {
        {"opacity 254 black over white shows black",
         [](eng::Scene* s) {
             addSprite(s, "white.png", {384, 512}, 20, eng::colors::kBlack, 254);
         },
         {0, 0, 0},
         2},
        {"a child does not inherit its parent's colour",
         [](eng::Scene* s) {
             auto* parent = addSprite(s, "white.png", {384, 512}, 20, eng::colors::kRed);
             addSprite(parent, "white.png", {4, 4}, 0.5f);
         },
         {255, 255, 255},
         0},
        {"a child does not inherit its parent's opacity",
         [blue](eng::Scene* s) {
             auto* parent = addSprite(s, "white.png", {384, 512}, 20, eng::colors::kBlack, 0);
             addSprite(parent, "white.png", {4, 4}, 0.5f, blue);
         },
         {0, 0, 255},
         0},
        {"a button menu's colour reaches its items, and their children",
         [](eng::Scene* s) {
             auto* menu =
                 s->addChild(eng::Menu::create(eng::ImageButton::create("white.png", "", nullptr)));
             menu->setPosition(384, 512);
             menu->setColor({255, 127, 0});
             auto* item = static_cast<eng::ImageButton*>(menu->getChildren().front());
             item->setScale(20);
             item->setColor({255, 255, 0});
             addSprite(item, "white.png", {4, 4}, 0.5f);
         },
         {255, 127, 0},
         1},
        {"a button menu's opacity reaches its items",
         [](eng::Scene* s) {
             auto* menu =
                 s->addChild(eng::Menu::create(eng::ImageButton::create("white.png", "", nullptr)));
             menu->setPosition(384, 512);
             menu->setOpacity(0);
             auto* item = static_cast<eng::ImageButton*>(menu->getChildren().front());
             item->setScale(20);
             item->setColor(eng::colors::kBlack);
         },
         {255, 255, 255},
         0},
        {"an invisible node hides its children",
         [blue](eng::Scene* s) {
             auto* parent = addSprite(s, "white.png", {384, 512}, 20, eng::colors::kBlack);
             parent->setVisible(false);
             addSprite(parent, "white.png", {4, 4}, 0.5f, blue);
         },
         {255, 255, 255},
         0},
        {"a child below z 0 is drawn under its parent",
         [blue](eng::Scene* s) {
             auto* parent = addSprite(s, "white.png", {384, 512}, 20, eng::colors::kRed);
             addSprite(parent, "white.png", {4, 4}, 0.5f, blue, 255, -1);
         },
         {255, 0, 0},
         0},
        {"later siblings of equal z draw on top; higher z wins over arrival",
         [blue](eng::Scene* s) {
             addSprite(s, "white.png", {384, 512}, 20, eng::colors::kGreen, 255, 1);
             addSprite(s, "white.png", {384, 512}, 20, eng::colors::kRed, 255, 0);
             addSprite(s, "white.png", {384, 512}, 20, blue, 255, 1);
         },
         {0, 0, 255},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = whiteScene();
        c.build(scene.get());
        auto pictures = drawBoth(scene.get());
        ASSERT_TRUE(pictures[0] && pictures[1]);
        expectNear(probe(pictures[0].get(), 384, 512), c.want, c.tolerance);
        expectNear(probe(pictures[1].get(), 384, 512), c.want, c.tolerance);
    }
}

TEST_F(RendererTest, ImageFarLargerThanTheFrameShowsItsVisiblePart) {
    // 64 pixels stretched to 3200 points, its red/blue edge at x = 200: only a window of it
    // is ever drawn, and that window must be the right part.
    auto scene = eng::Scene::create();
    addSprite(scene.get(), "halves.png", {200, 512}, 50)->setScale(50, 200);
    auto check = [](const SDL_Surface* p) {
        ASSERT_TRUE(p);
        expectNear(probe(p, 20, 100), {255, 0, 0}, 2);
        expectNear(probe(p, 140, 900), {255, 0, 0}, 2);
        expectNear(probe(p, 260, 900), {0, 0, 255}, 2);
        expectNear(probe(p, 760, 100), {0, 0, 255}, 2);
    };
    auto software = eng::Renderer::createSoftware(kW, kH);
    for (const char* pass : {"first frame", "cached copy"}) {
        SCOPED_TRACE(pass);
        software->draw(scene.get());
        ASSERT_TRUE(software->savePng((dir_ / "large.png").string()));
        check(loadPng(dir_ / "large.png").get());
    }
    SCOPED_TRACE("geometry");
    check(drawGeometry(scene.get(), "large_geometry.png").get());
}

TEST_F(RendererTest, PlainBackdropShowsWhereAnOpaqueTileNoLongerIs) {
    // The software back-end paints a plain backdrop only where no opaque tile covers it,
    // so a tile that moves on must leave backdrop behind it, not its last frame's picture,
    // and a see-through tile must still blend over the backdrop.
    auto scene = whiteScene();
    auto* tile = addSprite(scene.get(), "white.png", {200, 512}, 20, eng::colors::kRed);
    addSprite(scene.get(), "white.png", {560, 512}, 20, eng::colors::kBlack, 128);
    auto software = eng::Renderer::createSoftware(kW, kH);
    for (float x : {200.0f, 400.0f}) {
        SCOPED_TRACE(x);
        tile->setPosition(x, 512);
        software->draw(scene.get());
        ASSERT_TRUE(software->savePng((dir_ / "moved.png").string()));
        auto p = loadPng(dir_ / "moved.png");
        ASSERT_TRUE(p);
        expectNear(probe(p.get(), x, 512), {255, 0, 0}, 0);
        expectNear(probe(p.get(), x == 200 ? 400 : 200, 512), {255, 255, 255}, 0);
        expectNear(probe(p.get(), 560, 512), {127, 127, 127}, 3);
        expectNear(probe(p.get(), 384, 900), {255, 255, 255}, 0);
    }
}

// Per-pixel alpha over what lies below, each channel rounded: (s a + d (255 - a)) / 255. A row
// of four clear, four opaque and four part-clear pixels goes through each way the blend
// takes, four pixels at a time where it can.
TEST_F(RendererTest, TranslucentPixelsBlendByTheirOwnAlpha) {
    const uint32_t row[12] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF,  // clear
                              0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,  // opaque
                              0x01FF8000, 0x80FF8000, 0xC80080FF, 0xFE123456};
    writeImage(assets_ / "alphas.png", 12, 1, [&](int x, int) { return row[x]; });
    auto scene = eng::Scene::create();
    addSprite(scene.get(), "white.png", {384, 512}, 1, {40, 100, 160})
        ->setScale(768 / 8.0f, 1024 / 8.0f);
    eng::Node overlay;  // in output pixels, so the row is drawn at its own size
    auto* strip = overlay.addChild(eng::Sprite::create("alphas.png"));
    strip->setPosition(106, 300.5f);  // pixels 100..111 of row 211
    auto software = eng::Renderer::createSoftware(kW, kH);
    software->drawWithOverlay(scene.get(), &overlay);
    ASSERT_TRUE(software->savePng((dir_ / "alphas_out.png").string()));
    auto p = loadPng(dir_ / "alphas_out.png");
    ASSERT_TRUE(p);
    const int under[3] = {40, 100, 160};
    for (int x = 0; x < 12; ++x) {
        SCOPED_TRACE(x);
        const int a = static_cast<int>(row[x] >> 24);
        const int s3[3] = {static_cast<int>(row[x] >> 16 & 0xFF),
                           static_cast<int>(row[x] >> 8 & 0xFF), static_cast<int>(row[x] & 0xFF)};
        Rgb want{};
        int* out[3] = {&want.r, &want.g, &want.b};
        for (int c = 0; c < 3; ++c)
            *out[c] = static_cast<int>(std::lround((s3[c] * a + under[c] * (255 - a)) / 255.0));
        expectNear(pixelAt(p.get(), 100 + x, kH - 1 - 300), want, 0);
    }
}

// A renderer that keeps its frame redraws only where the next frame differs. Whatever
// changed, the picture must be the one a fresh renderer draws of the same scene.
TEST_F(RendererTest, RedrawingOnlyWhatChangedGivesTheWholePicture) {
    struct Board {
        std::unique_ptr<eng::Scene> scene = eng::Scene::create();
        eng::Sprite* tile = nullptr;
        eng::Sprite* shade = nullptr;
        eng::Sprite* disc = nullptr;
        eng::Label* label = nullptr;
        eng::Node overlay;
        eng::Sprite* badge = nullptr;
    };
    auto build = [](Board& b) {
        addSprite(b.scene.get(), "halves.png", {384, 512}, 1)->setScale(768 / 64.0f, 1024 / 8.0f);
        b.tile = addSprite(b.scene.get(), "white.png", {200, 300}, 20, eng::colors::kYellow);
        b.shade =
            addSprite(b.scene.get(), "white.png", {400, 600}, 20, eng::colors::kBlack, 128, 5);
        b.disc = addSprite(b.scene.get(), "disc.png", {560, 800}, 4, eng::colors::kGreen, 255, 6);
        b.label = b.scene->addChild(eng::Label::create("Score 1", kFont, 50), 7);
        b.label->setPosition(384, 950);
        b.badge = addSprite(&b.overlay, "white.png", {40, 40}, 3, {0, 0, 255});
    };
    struct Change {
        const char* what;
        std::function<void(Board&)> apply;
    };
    const Change changes[] = {
        {"a tile moves under a see-through one", [](Board& b) { b.tile->setPosition(400, 560); }},
        {"a tile turns", [](Board& b) { b.tile->setRotation(30); }},
        {"a disc pulses", [](Board& b) { b.disc->setScale(3.4f); }},
        {"a shade fades", [](Board& b) { b.shade->setOpacity(40); }},
        {"a tile is recoloured", [](Board& b) { b.tile->setColor(eng::colors::kBlack); }},
        {"a tile is hidden", [](Board& b) { b.tile->setVisible(false); }},
        {"a text changes", [](Board& b) { b.label->setString("Score 12345"); }},
        {"a node is added",
         [](Board& b) {
             addSprite(b.scene.get(), "disc.png", {100, 100}, 3, eng::colors::kRed, 255, 6);
         }},
        {"the overlay moves", [](Board& b) { b.badge->setPosition(300, 450); }},
        {"the overlay goes", [](Board& b) { b.badge->setVisible(false); }},
        {"nothing", [](Board&) {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Board kept, fresh;
        build(kept);
        build(fresh);
        auto keeping = eng::Renderer::createSoftware(kW, kH);
        keeping->setSceneRect(16, 32, 336, 448);
        keeping->drawWithOverlay(kept.scene.get(), &kept.overlay);
        c.apply(kept);
        c.apply(fresh);
        keeping->drawWithOverlay(kept.scene.get(), &kept.overlay);
        auto whole = eng::Renderer::createSoftware(kW, kH);
        whole->setSceneRect(16, 32, 336, 448);
        whole->drawWithOverlay(fresh.scene.get(), &fresh.overlay);
        expectSamePicture(*keeping, *whole);
    }
}

TEST_F(RendererTest, TilesWithClearMarginsShowTheClearColourBetweenThem) {
    // A tile picture: a clear margin, a grey frame, a white middle. Two of them stacked with
    // no backdrop: the view's clear colour shows in the seam, in both back-ends, and where a
    // tile has moved on between two frames of the software one.
    writeImage(assets_ / "framed.png", 32, 32, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(31 - x, 31 - y));
        return edge < 2 ? 0x00000000u : edge < 4 ? 0xFFC8C8C8u : 0xFFFFFFFFu;
    });
    enginetest::useTestView()->setClearColor({88, 98, 128});
    auto scene = eng::Scene::create();
    addSprite(scene.get(), "framed.png", {384, 600}, 10);
    auto* black = addSprite(scene.get(), "framed.png", {384, 280}, 10, eng::colors::kBlack, 254);
    const Rgb slate{88, 98, 128};
    auto check = [&](const SDL_Surface* p) {
        ASSERT_TRUE(p);
        expectNear(probe(p, 384, 440), slate, 1);            // the seam
        expectNear(probe(p, 384, 600), {255, 255, 255}, 0);  // white middle
        expectNear(probe(p, 384, 730), {200, 200, 200}, 1);  // its frame
        expectNear(probe(p, 384, 280), {0, 0, 0}, 1);        // black middle at 254
        expectNear(probe(p, 20, 900), slate, 0);             // nothing drawn there
    };
    auto pictures = drawBoth(scene.get());
    ASSERT_TRUE(pictures[0] && pictures[1]);
    EXPECT_LT(meanAbsDifference(pictures[0].get(), pictures[1].get()), 1.5);
    for (size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "software" : "geometry");
        check(pictures[k].get());
    }
    auto software = eng::Renderer::createSoftware(kW, kH);
    for (float x : {384.0f, 600.0f}) {
        SCOPED_TRACE(x);
        black->setPosition(x, 280);
        software->draw(scene.get());
        ASSERT_TRUE(software->savePng((dir_ / "moved.png").string()));
        auto p = loadPng(dir_ / "moved.png");
        ASSERT_TRUE(p);
        expectNear(probe(p.get(), x, 280), {0, 0, 0}, 1);
        expectNear(probe(p.get(), x == 384 ? 150 : 200, 280), slate, 0);  // where the tile is not
        expectNear(probe(p.get(), 384, 600), {255, 255, 255}, 0);
    }
}

// Quads that lie on a plain backdrop alone are drawn from copies already blended over its
// colour. The picture must be the very one blending them in the frame gives: the same scene
// with a clear sheet under every quad (turned, so nothing can be known beneath it) is the
// reference, frame after frame as the quads move, overlap and leave the frame.
TEST_F(RendererTest, QuadsOnAPlainBackdropLookAsIfBlendedInTheFrame) {
    writeImage(assets_ / "framed.png", 32, 32, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(31 - x, 31 - y));
        return edge < 2 ? 0x00000000u : edge < 4 ? 0xFFC8C8C8u : 0xFFFFFFFFu;
    });
    writeImage(assets_ / "clear.png", 8, 8, [](int, int) { return 0x00000000u; });
    struct Board {
        std::unique_ptr<eng::Scene> scene = eng::Scene::create();
        std::vector<eng::Sprite*> moving;
    };
    auto build = [](Board& b, bool sheet) {
        addSprite(b.scene.get(), "white.png", {384, 512}, 1, {40, 100, 160})
            ->setScale(768 / 8.0f, 1024 / 8.0f);
        if (sheet) addSprite(b.scene.get(), "clear.png", {384, 512}, 300)->setRotation(45);
        b.moving = {
            addSprite(b.scene.get(), "framed.png", {200, 300}, 6, eng::colors::kBlack, 254),
            addSprite(b.scene.get(), "framed.png", {200, 490}, 6, eng::colors::kRed),
            // Overlaps the tile above by more than its clear margin.
            addSprite(b.scene.get(), "framed.png", {200, 650}, 6, {0, 200, 0}, 128),
            addSprite(b.scene.get(), "halves.png", {560, 400}, 2, eng::colors::kWhite, 100),
            addSprite(b.scene.get(), "disc.png", {560, 800}, 5, eng::colors::kYellow, 200),
            addSprite(b.scene.get(), "white.png", {600, 150}, 10, eng::colors::kBlack, 60),
        };
    };
    Board plain, sheeted;
    build(plain, false);
    build(sheeted, true);
    auto drawing = eng::Renderer::createSoftware(kW, kH);
    const struct {
        const char* what;
        float dy;
    } steps[] = {{"as built", 0}, {"moved down", -37}, {"half off the top", 650}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (Board* b : {&plain, &sheeted})
            for (eng::Sprite* s : b->moving)
                s->setPosition(s->getPositionX(), s->getPositionY() + step.dy);
        drawing->draw(plain.scene.get());
        auto reference = eng::Renderer::createSoftware(kW, kH);
        reference->draw(sheeted.scene.get());
        expectSamePicture(*drawing, *reference);
    }
}

// The software back-end draws each band of alike rows once and copies that row down the
// band. A band that runs past a row where any quad changes (its edge, a row of its picture
// that differs, the edge of its plain middle, a quad beginning beneath another) would copy
// the wrong row. Each case is set against the same scene with a turned clear sheet on top,
// which makes the frame be drawn whole, row by row.
TEST_F(RendererTest, FramesDrawnInBandsOfAlikeRowsMatchTheFrameDrawnWhole) {
    writeImage(assets_ / "framed.png", 32, 32, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(31 - x, 31 - y));
        return edge < 2 ? 0x00000000u : edge < 4 ? 0xFFC8C8C8u : 0xFFFFFFFFu;
    });
    // Every row its own shade, see-through at the bottom: no two rows alike.
    writeImage(assets_ / "ramp.png", 16, 16, [](int, int y) {
        return static_cast<uint32_t>(255 - y * 12) << 24 | static_cast<uint32_t>(y * 16) << 16 |
               0x4080u;
    });
    writeImage(assets_ / "clear.png", 8, 8, [](int, int) { return 0x00000000u; });
    const eng::Color3B slate{40, 100, 160};
    struct Case {
        const char* what;
        std::function<void(eng::Scene*)> build;
    };
    const Case cases[] = {
        {"tiles overlapping by more than their margins",
         [&](eng::Scene* s) {
             addSprite(s, "framed.png", {200, 500}, 6, eng::colors::kBlack, 254);
             addSprite(s, "framed.png", {200, 660}, 6);
             addSprite(s, "framed.png", {392, 560}, 6, eng::colors::kRed, 254);
         }},
        {"a picture whose rows all differ, over and under tiles",
         [&](eng::Scene* s) {
             addSprite(s, "ramp.png", {300, 500}, 9);
             addSprite(s, "framed.png", {330, 420}, 5, eng::colors::kBlack, 254);
             addSprite(s, "ramp.png", {360, 400}, 4, eng::colors::kWhite, 180);
         }},
        {"a quad starting and ending inside another's plain middle",
         [&](eng::Scene* s) {
             addSprite(s, "framed.png", {384, 512}, 12);
             addSprite(s, "white.png", {384, 512}, 1, eng::colors::kRed)->setScale(30, 0.25f);
             addSprite(s, "disc.png", {300, 600}, 2, eng::colors::kGreen, 200);
         }},
        {"text over tiles, and a line down the frame",
         [&](eng::Scene* s) {
             addSprite(s, "framed.png", {384, 700}, 8, eng::colors::kBlack, 254);
             auto* label = s->addChild(eng::Label::create("Band 42", kFont, 70));
             label->setPosition(384, 720);
             label->setColor(eng::colors::kYellow);
             addSprite(s, "ramp.png", {190, 512}, 1)->setScale(0.5f, 70);
         }},
        {"quads half outside the frame",
         [&](eng::Scene* s) {
             addSprite(s, "framed.png", {100, 1000}, 7, eng::colors::kBlack, 254);
             addSprite(s, "ramp.png", {700, 20}, 6, eng::colors::kWhite, 128);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto banded = eng::Scene::create();
        auto whole = eng::Scene::create();
        for (eng::Scene* s : {banded.get(), whole.get()}) {
            addSprite(s, "white.png", {384, 512}, 1, slate)->setScale(768 / 8.0f, 1024 / 8.0f);
            c.build(s);
        }
        addSprite(whole.get(), "clear.png", {384, 512}, 300)->setRotation(45);
        auto one = eng::Renderer::createSoftware(kW, kH);
        auto other = eng::Renderer::createSoftware(kW, kH);
        // Twice: the second frame draws from copies the first one made.
        for (int frame = 0; frame < 2; ++frame) {
            one->invalidate();
            other->invalidate();
            one->draw(banded.get());
            other->draw(whole.get());
            expectSamePicture(*one, *other);
        }
    }
}

// Rows that already show what a band draws are not written again. A row is known by what
// draws it (which quads, from which rows of their copies, at what colour and opacity), so a
// change that keeps a quad's place but not its pixels must still reach the rows, and a row
// that shows the same picture from other quads must too; a frame's narrow change (a line
// moved) must not leave its rows' keys for the whole width. Each frame, drawn over the last
// one, is set against the same scene drawn afresh.
TEST_F(RendererTest, FramesDrawnOverTheLastOneMatchTheFrameDrawnAfresh) {
    writeImage(assets_ / "framed.png", 32, 32, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(31 - x, 31 - y));
        return edge < 2 ? 0x00000000u : edge < 4 ? 0xFFC8C8C8u : 0xFFFFFFFFu;
    });
    auto scene = eng::Scene::create();
    eng::Sprite* backdrop = addSprite(scene.get(), "white.png", {384, 512}, 1, {40, 100, 160});
    backdrop->setScale(768 / 8.0f, 1024 / 8.0f);
    // Four lanes of tiles, rows overlapping by their clear margins, as a board glides.
    std::vector<eng::Sprite*> tiles;
    for (int row = 0; row < 6; ++row)
        for (int lane = 0; lane < 4; ++lane)
            tiles.push_back(addSprite(scene.get(), "framed.png",
                                      {96.0f + 192 * lane, 1000.0f - 180 * row}, 6,
                                      lane == row % 4 ? eng::colors::kBlack : eng::colors::kWhite,
                                      lane == row % 4 ? 254 : 255));
    auto* caption = scene->addChild(eng::Label::create("12", kFont, 60));
    caption->setPosition(384, 900);
    eng::Sprite* line =
        addSprite(scene.get(), "white.png", {190, 512}, 1, eng::colors::kBlack, 200);
    line->setScale(0.5f, 140);
    auto glide = [&](float dy) {
        for (eng::Sprite* t : tiles) t->setPosition(t->getPositionX(), t->getPositionY() - dy);
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as built", [] {}},
        {"glided down", [&] { glide(7); }},
        {"glided down again", [&] { glide(7); }},
        {"a tile turned red in its place", [&] { tiles[9]->setColor(eng::colors::kRed); }},
        {"a tile faded in its place", [&] { tiles[14]->setOpacity(254); }},
        {"the backdrop's colour changed",
         [&] {
             backdrop->setColor({200, 180, 20});
         }},
        {"the caption changed", [&] { caption->setString("13"); }},
        {"the line moved from the margins onto the tiles' edges",
         [&] { line->setPosition(196, 512); }},
        {"glided by a pixel", [&] { glide(1); }},
        {"a tile turned red as the board glided",
         [&] {
             tiles[8]->setColor(eng::colors::kRed);
             glide(7);
         }},
        {"a tile faded as the board glided",
         [&] {
             tiles[7]->setOpacity(254);
             glide(7);
         }},
        {"the caption changed as the board glided",
         [&] {
             caption->setString("14");
             glide(7);
         }},
        {"the line went back to the margins", [&] { line->setPosition(190, 512); }},
    };
    auto drawing = eng::Renderer::createSoftware(kW, kH);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        drawing->draw(scene.get());
        auto afresh = eng::Renderer::createSoftware(kW, kH);
        afresh->draw(scene.get());
        expectSamePicture(*drawing, *afresh);
    }
}

TEST_F(RendererTest, APictureShownLargerThanItsFileDrawsFromItsSharperCopy) {
    // The plain file is all red; its sharper copy, four times the pixels, has a blue dot in
    // its middle that the plain file is too coarse to hold.
    writeImage(assets_ / "pic.png", 8, 8, [](int, int) { return 0xFFFF0000u; });
    fs::create_directories(assets_ / "sharp");
    writeImage(assets_ / "sharp" / "pic.png", 32, 32, [](int x, int y) {
        return (x >= 14 && x < 18 && y >= 14 && y < 18) ? 0xFF0000FFu : 0xFFFF0000u;
    });
    eng::FileUtils::instance().setSharperImageFolder("sharp");
    struct Case {
        const char* what;
        float scale;  // 8 points of file, drawn at half a pixel a point
        Rgb middle;
    } cases[] = {{"shown at its file's size: the plain file", 2, {255, 0, 0}},
                 {"shown at ten times: the sharper copy", 80, {0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = whiteScene();
        auto* pic = addSprite(scene.get(), "pic.png", {384, 512}, c.scale);
        EXPECT_EQ(pic->getContentSize().width, 8) << "its size in points is the plain file's";
        auto pictures = drawBoth(scene.get());
        ASSERT_TRUE(pictures[0] && pictures[1]);
        for (size_t k = 0; k < pictures.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "software" : "geometry");
            expectNear(probe(pictures[k].get(), 384, 512), c.middle, 40);
        }
    }
    eng::FileUtils::instance().setSharperImageFolder("");
}

// A window that keeps the game's shape: the scene in a rectangle with black bars around it,
// and the window's overlay laid out in output pixels over both.
TEST_F(RendererTest, SceneStaysInItsRectangleAndTheOverlayUsesOutputPixels) {
    auto scene = whiteScene();
    addSprite(scene.get(), "white.png", {384, 512}, 20, eng::colors::kRed, 255, 1000);
    // A row entering at the top: half of it lies above the design area.
    addSprite(scene.get(), "white.png", {384, 1024}, 10, eng::colors::kGreen);
    // The rotated path clips as well: a diamond astride the left edge.
    addSprite(scene.get(), "white.png", {0, 512}, 10, eng::colors::kGreen)->setRotation(45);
    eng::Node overlay;
    addSprite(&overlay, "white.png", {192, 256}, 2, {0, 0, 255});  // the output's centre
    addSprite(&overlay, "white.png", {20, 20}, 2, {0, 0, 255});    // in the bottom bar
    // 288 x 384 of a 384 x 512 output: each design point is 0.375 pixels.
    const SDL_Rect rect{48, 64, 288, 384};
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<std::unique_ptr<eng::Renderer>> renderers;
    renderers.push_back(eng::Renderer::createSoftware(kW, kH));
    renderers.push_back(eng::render::createGeometryRenderer(SDL_CreateSoftwareRenderer(target),
                                                            nullptr, true, kW, kH));
    for (auto& r : renderers) {
        r->setSceneRect(rect.x, rect.y, rect.w, rect.h);
        r->drawWithOverlay(scene.get(), &overlay);
        ASSERT_TRUE(r->savePng((dir_ / "overlay.png").string()));
        auto p = loadPng(dir_ / "overlay.png");
        struct Probe {
            int x, y;
            Rgb want;
        };
        const Probe probes[] = {
            {192, 256, {0, 0, 255}},       // overlay over the scene
            {192 + 20, 256, {255, 0, 0}},  // the scene's red square around it
            {60, 100, {255, 255, 255}},    // the scene's backdrop
            {20, 512 - 20, {0, 0, 255}},   // overlay in the bar
            {20, 256, {0, 0, 0}},          // left bar
            {370, 256, {0, 0, 0}},         // right bar
            {192, 60, {0, 0, 0}},          // top bar, where the entering row would stick out
            {192, 70, {0, 255, 0}},        // the row's part inside the rectangle
            {44, 256, {0, 0, 0}},          // the diamond's half left of the rectangle
            {52, 256, {0, 255, 0}},        // and its half inside
            {192, 470, {0, 0, 0}},         // bottom bar
        };
        for (const Probe& q : probes) {
            SCOPED_TRACE(std::to_string(q.x) + "," + std::to_string(q.y));
            expectNear(pixelAt(p.get(), q.x, q.y), q.want, 0);
        }
    }
    renderers.clear();
    SDL_FreeSurface(target);
}

// A scene rectangle that does not fit the output is ignored: the scene fills the output.
TEST_F(RendererTest, SceneRectangleOutsideTheOutputMeansTheWholeOutput) {
    auto scene = whiteScene();
    auto software = eng::Renderer::createSoftware(kW, kH);
    const SDL_Rect cases[] = {
        {0, 0, 0, 0}, {-1, 0, 100, 100}, {300, 0, 100, 100}, {0, 0, kW, kH + 1}};
    for (const SDL_Rect& rect : cases) {
        software->setSceneRect(rect.x, rect.y, rect.w, rect.h);
        software->draw(scene.get());
        ASSERT_TRUE(software->savePng((dir_ / "whole.png").string()));
        auto p = loadPng(dir_ / "whole.png");
        expectNear(pixelAt(p.get(), 0, 0), {255, 255, 255}, 0);
        expectNear(pixelAt(p.get(), kW - 1, kH - 1), {255, 255, 255}, 0);
    }
}

TEST_F(RendererTest, UnreadableImageShowsTheCheckerAndNoPictureFileIsAFailure) {
    auto scene = whiteScene();
    addSprite(scene.get(), "missing.png", {384, 512}, 2, eng::colors::kBlack);
    auto pictures = drawBoth(scene.get());
    for (const auto& p : pictures) {
        ASSERT_TRUE(p);
        // 64x64 design points at scale 2 = 64x64 pixels around the centre; tint ignored.
        int magenta = 0, black = 0;
        for (int y = 256 - 30; y < 256 + 30; ++y)
            for (int x = 192 - 30; x < 192 + 30; ++x) {
                Rgb c = pixelAt(p.get(), x, y);
                magenta += c.r > 240 && c.g < 16 && c.b > 240;
                black += c.r < 16 && c.g < 16 && c.b < 16;
            }
        EXPECT_GT(magenta, 900);
        EXPECT_GT(black, 900);
    }

    const std::string bad = (dir_ / "no-such-folder" / "shot.png").string();
    auto software = eng::Renderer::createSoftware(kW, kH);
    software->draw(scene.get());
    // No scene: a black frame, not the last picture.
    software->draw(nullptr);
    ASSERT_TRUE(software->savePng((dir_ / "empty.png").string()));
    expectNear(probe(loadPng(dir_ / "empty.png").get(), 20, 20), {0, 0, 0}, 0);
    logs_.clear();
    EXPECT_FALSE(software->savePng(bad));
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0].rfind("RENDER: cannot write '" + bad + "' (", 0), 0u) << logs_[0];
}

// A page writes some pictures into its folder after the game has started: once told, the
// game finds them, both for a sprite's size and for drawing; what stays missing stays so.
TEST_F(RendererTest, APictureThatArrivesLaterIsFoundOnceMissesAreForgotten) {
    auto drawn = [&](const char* file) {
        auto scene = whiteScene();
        addSprite(scene.get(), file, {384, 512}, 4);
        auto software = eng::Renderer::createSoftware(kW, kH);
        software->draw(scene.get());
        EXPECT_TRUE(software->savePng((dir_ / "late_shot.png").string()));
        return probe(loadPng(dir_ / "late_shot.png").get(), 384 - 60, 512);
    };
    auto early = eng::Sprite::create("late.png");
    EXPECT_FALSE(early->isImageValid());
    EXPECT_EQ(eng::render::loadImage("late.png"), nullptr);
    fs::copy_file(assets_ / "halves.png", assets_ / "late.png");
    // Drawing remembers the miss until the game is told.
    const Rgb checker = drawn("late.png");  // magenta or black, never the picture's red
    EXPECT_TRUE(checker.b > 200 || checker.r < 50)
        << checker.r << "," << checker.g << "," << checker.b;

    eng::forgetMissingImages();
    auto late = eng::Sprite::create("late.png");
    EXPECT_TRUE(late->isImageValid());
    EXPECT_EQ(late->getContentSize(), (eng::Size{64, 8}));
    expectNear(drawn("late.png"), {255, 0, 0}, 16);
    // A sprite made before keeps its placeholder; a file still absent is still missing.
    EXPECT_FALSE(early->isImageValid());
    EXPECT_EQ(eng::render::loadImage("never.png"), nullptr);
    EXPECT_FALSE(eng::Sprite::create("never.png")->isImageValid());
}

// One font file serves both names the game uses: the bare one finds the file in fonts/.
TEST_F(RendererTest, AFontNamedWithoutItsFolderIsTheFontsFoldersFile) {
    fs::create_directories(assets_ / "fonts");
    fs::copy_file(fs::path(QUAVERLY_ASSET_DIR) / "fonts" / "Marker Felt.ttf",
                  assets_ / "fonts" / "Marker Felt.ttf");
    const std::string text = "Rate This Game";
    const eng::Size inFolder = eng::measureText(text, "fonts/Marker Felt.ttf", 40);
    const eng::Size bare = eng::measureText(text, "Marker Felt.ttf", 40);
    EXPECT_EQ(bare, inFolder);
    // Not the fallback face standing in for a font that cannot be found.
    EXPECT_FALSE(eng::measureText(text, kFont, 40) == inFolder);
    for (const std::string& line : logs_)
        EXPECT_EQ(line.find("Marker Felt"), std::string::npos) << line;
    // A name with a folder is taken as it is.
    logs_.clear();
    eng::measureText(text, "other/Marker Felt.ttf", 40);
    ASSERT_FALSE(logs_.empty());
    EXPECT_EQ(logs_[0], "TEXT: cannot open font 'other/Marker Felt.ttf', using fallback");
}

// A back-end that scales its label textures keeps one made larger, down to its share; any
// other change of size, and every size for a back-end that asks for exact ones, remakes it.
TEST_F(RendererTest, ALabelTextureServesSmallerSizesOnlyDownToItsShare) {
    struct Step {
        int pixels;
        float keepDown;
        bool remade;
    };
    const Step steps[] = {
        {100, 0.8f, true},   // the first
        {100, 0.8f, false},  // the same size
        {85, 0.8f, false},   // a pulse's low point, drawn from the larger texture
        {80, 0.8f, false},   // its share exactly
        {79, 0.8f, true},    // below it
        {90, 0.8f, true},    // larger than what it was remade at
        {88, 1.0f, true},    // exact sizes
        {88, 1.0f, false},
    };
    auto label = eng::Label::create("Video Ads", kFont, 40);
    eng::render::LabelCache<int> cache;
    int made = 0, raster = 0;
    unsigned long long frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.pixels) + " at " + std::to_string(step.keepDown));
        const int before = made;
        auto& entry = cache.get(
            label.get(), step.pixels, ++frame,
            [&](const eng::Label*, int px) { return ++made, px; }, [](int) {}, step.keepDown);
        EXPECT_EQ(made != before, step.remade);
        if (step.remade) raster = step.pixels;
        EXPECT_EQ(entry.resource, raster);  // the texture drawn is the one made at that size
    }
}

TEST_F(RendererTest, LabelPictureFollowsItsText) {
    auto scene = whiteScene();
    auto* label = scene->addChild(eng::Label::create("i", kFont, 80));
    label->setPosition(384, 512);
    label->setColor(eng::colors::kBlack);
    auto software = eng::Renderer::createSoftware(kW, kH);
    // Separate dark strokes across the label's middle row: a stale picture stretched over
    // the new size would keep the old stroke count.
    auto strokesOnRow = [&]() {
        software->draw(scene.get());
        EXPECT_TRUE(software->savePng((dir_ / "label.png").string()));
        auto p = loadPng(dir_ / "label.png");
        int strokes = 0;
        bool inside = false;
        for (int x = 0; x < kW; ++x) {
            bool dark = pixelAt(p.get(), x, 256).r < 100;
            strokes += dark && !inside;
            inside = dark;
        }
        return strokes;
    };
    EXPECT_EQ(strokesOnRow(), 1);
    label->setString("IIII");
    EXPECT_EQ(strokesOnRow(), 4);
}

TEST_F(RendererTest, QuadsScaledFarPastTheFrameStillCoverItExactly) {
    // Corners past 2^31 pixels, and past what a 64-bit integer holds: the frame is red
    // edge to edge, and only a window of the quad is ever made.
    for (float scale : {3e8f, 1e20f}) {
        SCOPED_TRACE(scale);
        auto scene = whiteScene();
        addSprite(scene.get(), "white.png", {384, 512}, scale, eng::colors::kRed);
        auto software = eng::Renderer::createSoftware(kW, kH);
        software->draw(scene.get());
        ASSERT_TRUE(software->savePng((dir_ / "huge.png").string()));
        auto p = loadPng(dir_ / "huge.png");
        ASSERT_TRUE(p);
        for (const auto& at : {eng::Vec2{1, 1}, eng::Vec2{384, 512}, eng::Vec2{767, 1023}})
            expectNear(probe(p.get(), at.x, at.y), {255, 0, 0}, 0);
    }
}

TEST_F(RendererTest, ATextTooLargeToDrawIsLeftOutOnce) {
    auto scene = whiteScene();
    // Some 80,000 pixels wide at its size on this frame.
    auto* label = scene->addChild(
        eng::Label::create(std::string(eng::Label::kMaxTextBytes, 'W'), kFont, 200));
    label->setPosition(384, 512);
    label->setColor(eng::colors::kBlack);
    auto software = eng::Renderer::createSoftware(kW, kH);
    for (int frame = 0; frame < 3; ++frame) software->draw(scene.get());
    ASSERT_TRUE(software->savePng((dir_ / "wide.png").string()));
    expectNear(probe(loadPng(dir_ / "wide.png").get(), 384, 512), {255, 255, 255}, 0);
    int lines = 0;
    for (const std::string& line : logs_) lines += line.rfind("TEXT: a text of ", 0) == 0;
    EXPECT_EQ(lines, 1);
    // Shorter, it draws again.
    label->setString("WW");
    software->draw(scene.get());
    ASSERT_TRUE(software->savePng((dir_ / "wide.png").string()));
    auto p = loadPng(dir_ / "wide.png");
    int dark = 0;
    for (int x = 0; x < kW; ++x) dark += pixelAt(p.get(), x, 256).r < 100;
    EXPECT_GT(dark, 5);
}

// ---- text -------------------------------------------------------------------------------

class TextTest : public RendererTest {};

TEST_F(TextTest, LinesStackAndTheWidestSetsTheWidth) {
    eng::Size one = eng::measureText("Ab", kFont, 40);
    eng::Size longer = eng::measureText("A longer line", kFont, 40);
    eng::Size both = eng::measureText("Ab\nA longer line", kFont, 40);
    eng::Size blankBetween = eng::measureText("Ab\n\nAb", kFont, 40);
    EXPECT_GT(one.width, 0);
    EXPECT_EQ(both.width, longer.width);
    EXPECT_EQ(both.height, 2 * one.height);
    EXPECT_EQ(blankBetween.height, 3 * one.height);
    EXPECT_EQ(blankBetween.width, one.width);
    eng::Size big = eng::measureText("Ab", kFont, 80);
    EXPECT_NEAR(big.width, 2 * one.width, 0.1 * one.width);
}

TEST_F(TextTest, SpacesBesideALineBreakTakeNoRoomAndOthersDo) {
    struct Case {
        const char* drawn;
        const char* sameAs;
    } cases[] = {
        {"Tap On \n As Fast", "Tap On\nAs Fast"},
        {"Tap On   \n   As Fast", "Tap On\nAs Fast"},
        {"Tap On\t\n\tAs Fast", "Tap On\nAs Fast"},
        {"A \n \n B", "A\n\nB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        const eng::Size a = eng::measureText(c.drawn, kFont, 40);
        const eng::Size b = eng::measureText(c.sameAs, kFont, 40);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
    }
    // Spaces at the ends of a text without a break, and inside a line, are drawn.
    EXPECT_GT(eng::measureText(" Ab ", kFont, 40).width, eng::measureText("Ab", kFont, 40).width);
    EXPECT_GT(eng::measureText("A b\nc", kFont, 40).width,
              eng::measureText("Ab\nc", kFont, 40).width);
    // A line that loses its spaces is centred on its own letters: its picture matches the
    // picture of the same text without them.
    SDL_Surface* spaced = eng::text::renderWhite("Tap \n Fast", kFont, 40, eng::TextHAlign::Center);
    SDL_Surface* plain = eng::text::renderWhite("Tap\nFast", kFont, 40, eng::TextHAlign::Center);
    ASSERT_TRUE(spaced && plain);
    ASSERT_EQ(spaced->w, plain->w);
    ASSERT_EQ(spaced->h, plain->h);
    EXPECT_EQ(meanAbsDifference(spaced, plain), 0.0);
    SDL_FreeSurface(spaced);
    SDL_FreeSurface(plain);
}

TEST_F(TextTest, AnEdgeRimsEveryFaceAndGrowsTheBoxByItsWidth) {
    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"Latin", "Ab"}, {"Japanese", "黒いタイル"}, {"Arabic", "البلاطة"}, {"Devanagari", "काली"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const eng::Size bare = eng::measureText(c.text, kFont, 40);
        const eng::Size rimmed = eng::measureText(c.text, kFont, 40, 0.1f);
        EXPECT_EQ(rimmed.width, bare.width + 8);
        EXPECT_EQ(rimmed.height, bare.height + 8);
        // Drawn white on a clear surface: the rim is black, and there is as much of it
        // around a fallback face's glyphs as around the label's own.
        SDL_Surface* s = eng::text::renderWhite(c.text, kFont, 40, eng::TextHAlign::Center,
                                                eng::text::edgePixels(0.1f, 40));
        ASSERT_NE(s, nullptr);
        int white = 0, dark = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const auto p = static_cast<const uint32_t*>(s->pixels)[y * s->pitch / 4 + x];
                if ((p >> 24) < 200) continue;
                const int grey = static_cast<int>((p >> 8) & 0xFF);
                white += grey > 200;
                dark += grey < 60;
            }
        SDL_FreeSurface(s);
        EXPECT_GT(white, 0);
        EXPECT_GT(dark, white) << "a rim that is no more than a faint line";
    }
}

TEST_F(TextTest, MissingFontIsReportedOnceAndFallsBack) {
    eng::measureText("x", "gone.ttf", 30);
    eng::measureText("y", "gone.ttf", 50);
    int reported = 0;
    for (const std::string& line : logs_)
        reported += line == "TEXT: cannot open font 'gone.ttf', using fallback";
    EXPECT_EQ(reported, 1);
    EXPECT_GT(eng::measureText("x", "gone.ttf", 30).width, 0);
}

TEST_F(TextTest, EveryScriptOfTheLanguageFilesHasRealGlyphs) {
    // Two different letters of one script: missing glyphs would draw the same box twice.
    struct Case {
        const char* script;
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"Latin", "e", "é"},      {"Cyrillic", "ж", "щ"}, {"Chinese", "游", "戏"},
        {"Japanese", "あ", "ゲ"}, {"Korean", "한", "국"}, {"Arabic", "ب", "ج"},
        {"Devanagari", "क", "ख"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SDL_Surface* a = eng::text::renderWhite(c.a, kFont, 40, eng::TextHAlign::Center);
        SDL_Surface* b = eng::text::renderWhite(c.b, kFont, 40, eng::TextHAlign::Center);
        ASSERT_TRUE(a && b);
        bool differ = a->w != b->w || a->h != b->h;
        int ink = 0;
        for (int y = 0; y < a->h && !differ; ++y)
            for (int x = 0; x < a->w; ++x) {
                auto pa = static_cast<const uint32_t*>(a->pixels)[y * a->pitch / 4 + x];
                auto pb = static_cast<const uint32_t*>(b->pixels)[y * b->pitch / 4 + x];
                differ = differ || pa != pb;
            }
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x)
                ink += (static_cast<const uint32_t*>(a->pixels)[y * a->pitch / 4 + x] >> 24) > 128;
        EXPECT_TRUE(differ);
        EXPECT_GT(ink, 10);
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
    }
}

TEST_F(TextTest, RightToLeftLinesKeepNumbersAndLatinReadable) {
    struct Case {
        const char* line;
        std::vector<std::string> visual;  // runs left to right
    };
    const Case cases[] = {
        {"Hello world", {"Hello world"}},
        {"مرحبا", {"مرحبا"}},
        // An Arabic line: its end is on the left, the number still reads 1-2-3.
        {"مرحبا بالعالم 123!", {"!", "123", "مرحبا بالعالم "}},
        // Latin inside an Arabic line keeps its own order.
        {"نقاط Best Time", {"Best Time", "نقاط "}},
        // Arabic with a number inside a Latin line reverses as one block.
        {"Score مرحبا 42 عالم", {"Score ", " عالم", "42", "مرحبا "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(eng::text::visualRuns(c.line, kFont, 40), c.visual);
    }
}

// ---- sound card ---------------------------------------------------------------------------

class SoundCardTest : public RendererTest {};

TEST_F(SoundCardTest, DummyDeviceStillMixesAndBadFilesAreReportedOnce) {
    const fs::path tap = fs::path(QUAVERLY_ASSET_DIR) / "Tap sound.mp3";
    if (!fs::exists(tap)) GTEST_SKIP() << "no " << tap;
    const fs::path broken = dir_ / "broken.mp3";
    {
        std::FILE* f = std::fopen(broken.string().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a sound at all", f);
        std::fclose(f);
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto card = eng::createSoundCardAudioBackend();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(eng::soundCardRate(), 48000);
    EXPECT_EQ(eng::soundCardBufferFrames(), 512);

    EXPECT_GE(card->playEffect(tap.string(), false, 1.0f, -0.5f, 0.7f), 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(card->playEffect(broken.string(), false, 1.0f, 0, 1), -1);
        EXPECT_GE(card->playEffect(tap.string(), false, 1.5f, 0, 1), 0);
        card->playMusic(broken.string(), true);
    }
    card->playMusic(tap.string(), true);
    card->setEffectsVolume(0.5f);
    card->setMusicVolume(0.25f);
    card.reset();
    EXPECT_EQ(eng::soundCardBufferFrames(), 0);

    auto count = [&](const std::string& part) {
        int n = 0;
        for (const std::string& line : logs_) n += line.find(part) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("AUDIO: no sound device (driver dummy)"), 1);
    EXPECT_EQ(count("AUDIO: cannot decode '" + broken.string() + "'"), 1);
    EXPECT_EQ(count("not supported"), 1);
    EXPECT_EQ(logs_.size(), 3u);
}

}  // namespace
