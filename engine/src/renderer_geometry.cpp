// The accelerated back-end: every node is two textured triangles through an SDL_Renderer,
// which handles any rotation or skew. A window is drawn on directly; only an off-screen
// renderer draws into a target texture, which is what its savePng reads back. Screenshots
// of a window's game come from the software renderer, so a window keeps no frame of its own:
// switching to and from a target every frame costs more than the frame (WebGL checks the
// framebuffer's status at each switch).
#include <SDL_image.h>

#include <algorithm>
#include <unordered_map>

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "render_scene.h"
#include "text.h"

namespace eng::render {
namespace {

// A label's texture drawn smaller than it was made still reads well down to this share of
// its size: a caption pulsing with its button (0.85 to 1) keeps the one texture, where
// remaking it each frame (text layout, a new texture, its upload) costs more than the frame.
constexpr float kTextKeepDown = 0.8f;

class GeometryRenderer final : public Renderer {
public:
    // A null renderer is accepted: drawing then does nothing and savePng() returns false. Sizes
    // are raised to at least 1, so a 0x0 request still gives a frame that can be created.
    GeometryRenderer(SDL_Renderer* r, SDL_Window* window, bool owns, int w, int h)
        : r_(r), window_(window), owns_(owns), w_(std::max(1, w)), h_(std::max(1, h)) {
        canTarget_ = r_ && SDL_RenderTargetSupported(r_);
    }

    ~GeometryRenderer() override {
        // Textures go before the renderer: SDL_DestroyRenderer frees the textures still attached
        // to it, so destroying them afterwards would touch freed memory. A renderer that is not
        // owned lives on, and they would stay in it.
        for (auto& e : textures_) SDL_DestroyTexture(e.second.value);
        labels_.clear([](SDL_Texture* t) { SDL_DestroyTexture(t); });
        if (frame_) SDL_DestroyTexture(frame_);
        if (owns_ && r_) SDL_DestroyRenderer(r_);
    }

    void draw(const Scene* scene) override { drawWithOverlay(scene, nullptr); }

    void drawWithOverlay(const Scene* scene, const Node* overlay) override {
        if (!r_) return;
        ++frameCount_;
        if (window_) SDL_GetRendererOutputSize(r_, &w_, &h_);
        const bool toTexture = !window_ && canTarget_ && ensureFrameTexture();
        if (toTexture) SDL_SetRenderTarget(r_, frame_);
        const SDL_Rect sceneRect = sceneRectWithin(askedSceneRect_, w_, h_);
        items_.clear();
        collectDrawItems(scene, sceneRect, items_);
        const size_t overlayFrom = items_.size();
        collectOverlayItems(overlay, w_, h_, items_);
        if (kept_ && window_ && !toTexture) {
            drawWhereChanged(sceneRect, overlayFrom);
        } else {
            paintRect(SDL_Rect{0, 0, w_, h_}, sceneRect, overlayFrom);
        }
        SDL_RenderSetClipRect(r_, nullptr);
        if (toTexture) SDL_SetRenderTarget(r_, nullptr);
        if (window_)
            SDL_RenderPresent(r_);
        else
            SDL_RenderFlush(r_);
        if (frameCount_ % kSweepEvery == 0) sweep();
        trimImages();
    }

    bool savePng(const std::string& path) override {
        // read tells a failed read-back, logged below, from a failed file write, which
        // savePngFile() has already logged; this way a failure is logged once.
        bool ok = false, read = false;
        if (window_) {
            log("RENDER: a window keeps no frame to write to '%s'", path.c_str());
            return false;
        }
        if (r_) {
            // Pixels are read from the current target, so the frame is bound for the read and
            // unbound afterwards.
            if (frame_) SDL_SetRenderTarget(r_, frame_);
            SDL_Surface* shot =
                SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_ARGB8888);
            if (shot && SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                             shot->pitch) == 0) {
                // The frame has no transparency of its own; keep the PNG opaque.
                for (int y = 0; y < shot->h; ++y) {
                    // Rows are stepped by pitch, in bytes, because a surface row may be longer
                    // than its pixels.
                    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(shot->pixels) +
                                                            y * shot->pitch);
                    for (int x = 0; x < shot->w; ++x) row[x] |= 0xFF000000u;
                }
                read = true;
                ok = savePngFile(shot, path);  // logs its own failure
            }
            SDL_FreeSurface(shot);
            if (frame_) SDL_SetRenderTarget(r_, nullptr);
        }
        if (!read) log("RENDER: cannot write '%s' (the frame cannot be read back)", path.c_str());
        return ok;
    }

    int width() const override { return w_; }
    int height() const override { return h_; }
    void setSceneRect(int x, int y, int w, int h) override { askedSceneRect_ = {x, y, w, h}; }
    void invalidate() override { drawn_.forget(); }
    void setOutputKept(bool kept) override {
        kept_ = kept;
        drawn_.forget();
    }

private:
    // Reuses the texture while its size matches. After a failure frame_ is null, so the next draw
    // tries again.
    bool ensureFrameTexture() {
        int tw = 0, th = 0;
        if (frame_ && SDL_QueryTexture(frame_, nullptr, nullptr, &tw, &th) == 0 && tw == w_ &&
            th == h_)
            return true;
        if (frame_) SDL_DestroyTexture(frame_);
        frame_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w_, h_);
        return frame_ != nullptr;
    }

    // Paints the part within area of the whole picture: black bars around the scene's
    // rectangle, which shows the view's clear colour, and every item that reaches into
    // area. The scene's quads stop at its rectangle (a row entering at the top stays out of
    // the bars); the overlay, from item overlayFrom on, may use the whole output.
    void paintRect(const SDL_Rect& area, const SDL_Rect& sceneRect, size_t overlayFrom) {
        SDL_Rect inScene{0, 0, 0, 0};
        const bool sceneShows = SDL_IntersectRect(&area, &sceneRect, &inScene) == SDL_TRUE;
        SDL_RenderSetClipRect(r_, &area);
        fillBars(area, sceneShows ? &inScene : nullptr);
        const Color3B clear = clearColor();
        SDL_SetRenderDrawColor(r_, clear.r, clear.g, clear.b, 255);
        if (sceneShows) SDL_RenderFillRect(r_, &inScene);
        bool inOverlay = false;
        if (sceneShows) SDL_RenderSetClipRect(r_, &inScene);
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i == overlayFrom) {
                SDL_RenderSetClipRect(r_, &area);
                inOverlay = true;
            }
            if (!inOverlay && !sceneShows) continue;
            const SDL_Rect bounds = itemBounds(items_[i]);
            if (SDL_HasIntersection(&bounds, inOverlay ? &area : &inScene)) drawItem(items_[i]);
        }
    }

    // Black where area lies outside the scene's part of it (inScene, or none): each pixel is
    // written once, as a software renderer would (a fill is a pass over every pixel here).
    void fillBars(const SDL_Rect& area, const SDL_Rect* inScene) {
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        if (!inScene) {
            SDL_RenderFillRect(r_, &area);
            return;
        }
        const SDL_Rect& s = *inScene;
        const SDL_Rect bars[4] = {
            {area.x, area.y, area.w, s.y - area.y},                      // above
            {area.x, s.y + s.h, area.w, area.y + area.h - (s.y + s.h)},  // below
            {area.x, s.y, s.x - area.x, s.h},                            // left
            {s.x + s.w, s.y, area.x + area.w - (s.x + s.w), s.h},        // right
        };
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r_, &bar);
    }

    // On an output that keeps its pixels: paints only the rectangles where this frame's
    // items differ from the last frame's.
    void drawWhereChanged(const SDL_Rect& sceneRect, size_t overlayFrom) {
        damage_.clear();
        if (!drawn_.damage(items_, w_, h_, damage_)) return;
        for (const SDL_Rect& area : damage_) paintRect(area, sceneRect, overlayFrom);
        drawn_.remember(items_, w_, h_);
    }

    SDL_Texture* textureOf(const Image& image) {
        auto& tex = textures_[image.id];
        if (!tex.value) {
            SDL_Surface* decoded = pixels(image);
            tex.value = decoded ? SDL_CreateTextureFromSurface(r_, decoded) : nullptr;
            // May free the decoded surface, so decoded must not be used below. A 512 x 512 image
            // at 4 bytes a pixel is exactly 1 MiB and is already let go; pixels() decodes it again
            // if needed.
            doneWithPixels(image);
            if (tex.value) {
                SDL_SetTextureBlendMode(tex.value, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(tex.value, SDL_ScaleModeLinear);
            }
        }
        tex.used = frameCount_;
        return tex.value;
    }

    void drawItem(const DrawItem& item) {
        SDL_Texture* tex = nullptr;
        Color3B tint = item.color;
        if (item.kind == DrawKind::Text) {
            auto& entry = labels_.get(
                item.label, item.textPixels, frameCount_,
                [this](const Label* l, int px) -> SDL_Texture* {
                    SDL_Surface* s =
                        text::renderWhite(l->getString(), l->getFontFile(), px, l->getHAlign(),
                                          text::edgePixels(l->getEdge(), px));
                    if (!s) return nullptr;
                    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
                    SDL_FreeSurface(s);
                    if (t) {
                        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                    }
                    return t;
                },
                [](SDL_Texture* t) {
                    if (t) SDL_DestroyTexture(t);
                },
                kTextKeepDown);
            tex = entry.resource;
        } else {
            const Image* image = item.kind == DrawKind::Image ? imageFor(item) : nullptr;
            if (!image) {
                image = &placeholderImage();
                tint = colors::kWhite;
            }
            tex = textureOf(*image);
            // An opaque image at full opacity covers what is below: no blending to pay for.
            if (tex)
                SDL_SetTextureBlendMode(tex, image->opaque && item.opacity == 255
                                                 ? SDL_BLENDMODE_NONE
                                                 : SDL_BLENDMODE_BLEND);
        }
        if (!tex) return;
        const SDL_Color c{tint.r, tint.g, tint.b, item.opacity};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        SDL_Vertex vertices[4];
        for (int k = 0; k < 4; ++k)
            vertices[k] = {{item.corner[k].x, item.corner[k].y}, c, {u[k], v[k]}};
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r_, tex, vertices, 4, indices, 6);
    }

    void sweep() {
        for (auto it = textures_.begin(); it != textures_.end();) {
            // Adding to used, rather than subtracting from frameCount_, keeps the unsigned
            // arithmetic from wrapping in the first frames.
            if (it->second.used + kKeepFrames < frameCount_) {
                SDL_DestroyTexture(it->second.value);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
        labels_.sweep(frameCount_, kKeepFrames, [](SDL_Texture* t) {
            if (t) SDL_DestroyTexture(t);
        });
    }

    SDL_Renderer* r_;
    SDL_Window* window_;
    bool owns_;
    int w_, h_;
    bool canTarget_ = false;
    SDL_Rect askedSceneRect_{0, 0, 0, 0};
    SDL_Texture* frame_ = nullptr;
    std::unordered_map<uint64_t, Used<SDL_Texture*>> textures_;
    LabelCache<SDL_Texture*> labels_;
    std::vector<DrawItem> items_;
    unsigned long long frameCount_ = 0;
    bool kept_ = false;
    DrawnFrame drawn_;
    std::vector<SDL_Rect> damage_;
};

}  // namespace

std::unique_ptr<Renderer> createGeometryRenderer(SDL_Renderer* renderer, SDL_Window* window,
                                                 bool owns, int w, int h) {
    return std::make_unique<GeometryRenderer>(renderer, window, owns, w, h);
}

}  // namespace eng::render

namespace eng {

std::unique_ptr<Renderer> Renderer::createForWindow(SDL_Window* window) {
    SDL_Renderer* r = SDL_CreateRenderer(
        window, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    // The second try gives up acceleration and target textures; a window is drawn on directly and
    // needs no target.
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        log("RENDER: cannot create a window renderer: %s", SDL_GetError());
        return nullptr;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    return render::createGeometryRenderer(r, window, true, w, h);
}

}  // namespace eng
