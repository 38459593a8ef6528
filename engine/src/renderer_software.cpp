// The software back-end: an off-screen 32-bit surface, or a window's surface. Upright quads
// (nearly everything drawn) are blits of copies scaled and tinted once per size and colour
// (scaled_cache.h); rotated or skewed ones go through SDL's software renderer as textured
// triangles. It remembers what it drew and redraws only where the next frame differs.

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "pixel_ops.h"
#include "render_scene.h"
#include "scaled_cache.h"
#include "text.h"

namespace eng {
namespace {

using pixel::bytesOf;
using pixel::fillRect;
using render::DrawItem;
using render::DrawKind;
using render::kKeepFrames;
using render::kMinPreparedBudgetBytes;
using render::kPreparedBudgetFrames;
using render::kSweepEvery;
using render::kWindowBudgetFrames;
using render::ScaledCache;
using render::Source;
using render::Used;

// A frame with no alpha channel: opaque copies then blit as plain memory copies.
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_RGB888;
// A band of alike rows at least this tall is drawn in its first row and copied down; one of
// fewer rows costs less drawn whole.
constexpr int kBandRows = 6;
// The keys of what rows show, kept before those no row shows are let go.
constexpr size_t kRowKeysKept = 256;

class SoftwareRenderer final : public Renderer {
public:
    SoftwareRenderer(int w, int h) { makeTarget(w, h); }

    /// Draws into window's surface and shows it after each frame.
    explicit SoftwareRenderer(SDL_Window* window) : window_(window) {}

    ~SoftwareRenderer() override {
        labels_.clear([](SDL_Surface* s) { SDL_FreeSurface(s); });
        dropTargetResources();
        if (ownsTarget_) SDL_FreeSurface(target_);
    }

    void draw(const Scene* scene) override { drawWithOverlay(scene, nullptr); }

    void drawWithOverlay(const Scene* scene, const Node* overlay) override {
        if (window_ && !followWindowSurface()) return;
        if (!target_) return;
        if (rowShows_.size() != static_cast<size_t>(target_->h)) forgetDrawn();
        forgetDroppedCopies();
        ++frame_;
        const SDL_Rect sceneRect = render::sceneRectWithin(askedSceneRect_, target_->w, target_->h);
        if (!SDL_RectEquals(&sceneRect, &sceneRect_)) forgetDrawn();  // the bars moved
        sceneRect_ = sceneRect;
        items_.clear();
        render::collectDrawItems(scene, sceneRect_, items_);
        overlayFrom_ = items_.size();
        render::collectOverlayItems(overlay, target_->w, target_->h, items_);
        forgetPlans();
        findQuadsOnBackdrop();
        // Only where this frame differs from the last one drawn: a pulsing button costs its
        // own square, not the whole frame.
        damage_.clear();
        if (drawn_.damage(items_, target_->w, target_->h, damage_)) {
            for (const SDL_Rect& part : damage_) drawInBands(part);
            drawn_.remember(items_, target_->w, target_->h);
            if (window_ && holding_)
                hold(damage_);
            else if (window_)
                showOnWindow(damage_);
        }
        markOnScreen();
        clipTo({0, 0, target_->w, target_->h});
        if (frame_ % kSweepEvery == 0) sweep();
        if (prepared_.overBudget()) prepared_.trim(frame_);
        render::trimImages();
    }

    void setSceneRect(int x, int y, int w, int h) override { askedSceneRect_ = {x, y, w, h}; }
    void invalidate() override { forgetDrawn(); }

    bool holdPictures() override {
        holding_ = window_ != nullptr;
        return holding_;
    }

    bool show() override {
        if (held_.empty()) return false;
        showOnWindow(held_);
        held_.clear();
        return true;
    }

    bool savePng(const std::string& path) override {
        if (!target_) {
            log("RENDER: cannot write '%s' (no frame)", path.c_str());
            return false;
        }
        return render::savePngFile(target_, path);
    }

    int width() const override { return target_ ? target_->w : 0; }
    int height() const override { return target_ ? target_->h : 0; }
    CacheStats cacheStats() const override {
        return {prepared_.bytes(), prepared_.budget(), prepared_.copiesMade()};
    }

private:
    // What blit() found for an item, the first time in a frame it drew it.
    struct Planned {
        enum How { Nothing, Over, Fill, Copy };
        bool known = false;
        How how = Nothing;
        SDL_Surface* copy = nullptr;
        SDL_Rect to{0, 0, 0, 0};
        uint32_t colour = 0;
        const pixel::PlainMiddle* middle = nullptr;  // the copy's, when it has one
        const std::vector<int>* rowChanges = nullptr;
    };
    struct Covers {
        bool known = false;
        std::vector<SDL_Rect> rects;
    };
    // What decides the pixels of a row (see rowKeyOf()).
    struct RowKey {
        uint64_t hash;
        std::vector<int64_t> values;
        // The rows of copies the values hold a sample of, compared whole when keys meet.
        std::vector<std::pair<const SDL_Surface*, int>> rows;
        bool gone = false;  // one of those copies was let go
    };
    void makeTarget(int w, int h) {
        target_ =
            SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, kFrameFormat);
        ownsTarget_ = target_ != nullptr;
        if (!target_)
            log("RENDER: cannot make a %dx%d frame: %s", w, h, SDL_GetError());
        else
            SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
        if (target_)
            prepared_.setBudget(
                std::max(kMinPreparedBudgetBytes, kPreparedBudgetFrames * bytesOf(target_)));
        forgetDrawn();
    }

    // What was drawn is no longer known to be on the target.
    void forgetDrawn() {
        drawn_.forget();
        rowShows_.assign(target_ ? static_cast<size_t>(target_->h) : 0, -1);
        rowKeys_.clear();
    }

    // Textures of SDL's software renderer belong to the surface it was made on.
    void dropTargetResources() {
        for (auto& e : textures_) SDL_DestroyTexture(e.second.value);
        textures_.clear();
        if (geometry_) SDL_DestroyRenderer(geometry_);
        geometry_ = nullptr;
    }

    // The window's surface is made again when the window changes size. Drawn into directly
    // when it has the frame's pixel format (X11's usually has); otherwise a frame of our own
    // is converted onto it.
    bool followWindowSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) {
            if (!surfaceWarned_)
                log("RENDER: the window has no surface to draw on: %s", SDL_GetError());
            surfaceWarned_ = true;
            return false;
        }
        if (surface == windowSurface_ && target_ && surface->w == windowW_ &&
            surface->h == windowH_)
            return true;
        windowSurface_ = surface;
        held_.clear();  // parts of the old surface; the next draw paints all of this one
        windowW_ = surface->w;
        windowH_ = surface->h;
        dropTargetResources();
        if (ownsTarget_) SDL_FreeSurface(target_);
        target_ = nullptr;
        ownsTarget_ = false;
        forgetDrawn();
        if (surface->format->format == kFrameFormat) {
            target_ = surface;
        } else {
            makeTarget(surface->w, surface->h);
        }
        prepared_.setBudget(
            std::max(kMinPreparedBudgetBytes, kWindowBudgetFrames * bytesOf(surface)));
        forgetDrawn();
        return target_ != nullptr;
    }

    // The decisions of this frame's items, made once and kept for every band of rows that
    // draws them.
    void forgetPlans() {
        const size_t n = items_.size();
        sources_.assign(n, Source{});
        sourceKnown_.assign(n, 0);
        planned_.assign(n, Planned{});
        bounds_.resize(n);
        for (size_t i = 0; i < n; ++i) bounds_[i] = render::itemBounds(items_[i]);
        coversFrame_ = -1;
        backdrop_ = -1;
        for (auto& c : coverRects_) c.known = false;
    }

    // Rows whose every item draws the same pixels from the same row of its copy are the same
    // row: a tall band of such rows is drawn once, in its first row, and that row copied down
    // the band, so the quads of a frame cost little more than its rows' copies, however many
    // lie on each pixel. Where rows change only across a narrow column (a caption, a thin
    // line's shading), the band goes on and that column is drawn whole beneath its first row.
    // Rows between wide changes close together (a row of tiles' shaded edges) are drawn whole,
    // where a band's start would cost more than the rows. Turned quads (drawn as triangles)
    // vary down every row, so a part with one is drawn whole.
    void drawInBands(const SDL_Rect& part) {
        const int end = part.y + part.h, right = part.x + part.w;
        // For each row, the columns where it may differ from the row above, if any.
        changeLeft_.assign(static_cast<size_t>(part.h), right);
        changeRight_.assign(static_cast<size_t>(part.h), part.x);
        auto edge = [&](int row, const SDL_Rect& across) {
            if (row <= part.y || row >= end) return;
            const auto r = static_cast<size_t>(row - part.y);
            changeLeft_[r] = std::min(changeLeft_[r], std::max(across.x, part.x));
            changeRight_[r] = std::max(changeRight_[r], std::min(across.x + across.w, right));
        };
        edge(sceneRect_.y, part);
        edge(sceneRect_.y + sceneRect_.h, part);
        for (size_t i = 0; i < items_.size(); ++i) {
            const SDL_Rect& bounds = bounds_[i];
            SDL_Rect both;
            if (!pixel::intersect(bounds, part, both)) continue;
            if (!items_[i].axisAligned) {
                drawPart(part);
                return;
            }
            edge(bounds.y, bounds);
            edge(bounds.y + bounds.h, bounds);
            const Source& src = sourceAt(i);
            if ((!src.image && !src.surface) || (i == 0 && backdropIsPlain(items_[i], src)))
                continue;
            const Planned& plan = planOf(i, src);
            if (plan.how == Planned::Nothing) continue;
            const SDL_Rect& to = plan.to;
            edge(to.y, to);
            edge(to.y + to.h, to);
            if (!plan.copy || plan.copy->h <= 1) continue;  // one row, or one pixel filled over to
            if (!plan.rowChanges) {
                drawPart(part);  // not known which rows are alike
                return;
            }
            for (int row : *plan.rowChanges) edge(to.y + row, to);
            if (const pixel::PlainMiddle* middle = plan.middle) {
                edge(to.y + middle->rect.y, to);
                edge(to.y + middle->rect.y + middle->rect.h, to);
            }
        }
        // The fills of the clear colour and the backdrop change where the quads over them do.
        for (size_t from : {0, 1})
            for (const SDL_Rect& c : coversFrom(from)) {
                edge(c.y, c);
                edge(c.y + c.h, c);
            }
        const int narrow = part.w / 4;
        auto* pixels = static_cast<uint8_t*>(target_->pixels);
        const size_t bytes = static_cast<size_t>(part.w) * 4;
        int whole = part.y;  // the rows from here to y are yet to be drawn whole
        for (int y = part.y; y < end;) {
            // The band from y: up to the next row that changes across more than a narrow
            // column, counting together the columns where the rows before it change.
            int left = right, columnRight = part.x, next = y + 1;
            for (; next < end; ++next) {
                const auto r = static_cast<size_t>(next - part.y);
                if (changeLeft_[r] >= changeRight_[r]) continue;
                const int l = std::min(left, changeLeft_[r]);
                const int rr = std::max(columnRight, changeRight_[r]);
                if (rr - l > narrow) break;
                left = l;
                columnRight = rr;
            }
            if (next - y >= kBandRows) {
                if (whole < y) drawPart({part.x, whole, part.w, y - whole});
                // Rows that already show what this band draws (the same as the last frame
                // there: the middles of gliding tiles) are left as they are.
                const int shows = rowKeyOf(part, y);
                if (shows < 0 || rowShows_[static_cast<size_t>(y)] != shows) {
                    drawPart({part.x, y, part.w, 1});
                    rowShows_[static_cast<size_t>(y)] = shows;
                }
                const uint8_t* first = pixels + y * target_->pitch + part.x * 4;
                // What another key drew may be the very same pixels (a line drawn over a
                // tile's clear margin, or over the backdrop alone): looked at once a key.
                alike_.clear();
                int* was = rowShows_.data();
                for (int row = y + 1; row < next; ++row) {
                    int& shown = was[row];
                    if (shown == shows && shows >= 0) continue;
                    uint8_t* to = pixels + row * target_->pitch + part.x * 4;
                    if (shows >= 0 && shown >= 0 && acrossPart(shown, part)) {
                        auto known = std::find_if(alike_.begin(), alike_.end(),
                                                  [&](const auto& a) { return a.first == shown; });
                        if (known == alike_.end())
                            known = alike_.insert(alike_.end(),
                                                  {shown, sameColours(to, first, part.w)});
                        if (known->second) {
                            shown = shows;
                            continue;
                        }
                    }
                    std::memcpy(to, first, bytes);
                    shown = shows;
                }
                if (left < columnRight) drawPart({left, y + 1, columnRight - left, next - y - 1});
                whole = next;
            }
            y = next;
        }
        if (whole < end) drawPart({part.x, whole, part.w, end - whole});
    }

    // Which of rowKeys_ row y of part is drawn from, or -1 when that cannot be told (a turned
    // quad): the numbers that decide its every pixel, so that two rows with the same key show
    // the same pixels. Drawing a row writes every pixel of it (the bars, the clear colour or
    // the backdrop, then the quads), so nothing beneath it counts. Per quad on the row: how
    // it is drawn, its colour, opacity and place across, the row of its copy it draws from
    // (a sample of it in the key, and the row itself, compared whole when two keys meet: two
    // copies of a tile a pixel apart in height draw the same middle rows), and its plain
    // middle's place and colour where the row crosses it. Where the fills leave off does not
    // count: they stop only under quads that paint opaquely over them.
    int rowKeyOf(const SDL_Rect& part, int y) {
        forgetDroppedCopies();
        const Color3B c = render::clearColor();
        const bool inScene = y >= sceneRect_.y && y < sceneRect_.y + sceneRect_.h;
        keyRows_.clear();
        key_.assign({part.x, part.w, sceneRect_.x, sceneRect_.w, inScene,
                     c.r << 16 | c.g << 8 | c.b, coversFrame()});
        const int right = part.x + part.w;
        for (size_t i = 0; i < items_.size(); ++i) {
            const SDL_Rect& b = bounds_[i];
            if (y < b.y || y >= b.y + b.h || b.x >= right || b.x + b.w <= part.x) continue;
            const bool scene = i < overlayFrom_;
            if (scene && !inScene) continue;
            if (!items_[i].axisAligned) return -1;
            const Source& src = sourceAt(i);
            if (!src.image && !src.surface) continue;
            if (i == 0 && backdropIsPlain(items_[i], src)) {
                const SDL_Rect& shown = backdropShown_;
                if (y >= shown.y && y < shown.y + shown.h)
                    key_.insert(key_.end(), {-1, backdropColour_, shown.x, shown.w});
                continue;
            }
            const Planned& plan = planOf(i, src);
            const SDL_Rect& to = plan.to;
            const int cy = y - to.y;
            if (plan.how == Planned::Nothing || cy < 0 || cy >= to.h || to.x >= right ||
                to.x + to.w <= part.x)
                continue;
            key_.insert(key_.end(),
                        {plan.how, plan.colour, to.x, to.w, items_[i].opacity, src.opaque, scene});
            if (!plan.copy) continue;
            const SDL_Surface* copy = plan.copy;
            const int row = copy->h > 1 ? cy : 0;
            const auto* bytes = static_cast<const uint8_t*>(copy->pixels) + row * copy->pitch;
            key_.insert(key_.end(), {copy->w, copy->h > 1, sampleOf(bytes, copy->w)});
            keyRows_.emplace_back(copy, row);
            const pixel::PlainMiddle* m = plan.middle;
            if (m && cy >= m->rect.y && cy < m->rect.y + m->rect.h)
                key_.insert(key_.end(), {m->rect.x, m->rect.w, m->argb});
            else
                key_.push_back(-1);
        }
        return keep();
    }

    // FNV-1a, a word at a time: keys only need to tell rows apart quickly, and every match
    // is confirmed byte for byte.
    static constexpr uint64_t kHashStart = 1469598103934665603ull;
    static uint64_t mix(uint64_t hash, uint64_t word) { return (hash ^ word) * 1099511628211ull; }

    // A few of a row's pixels, spread across it: enough to tell most keys apart at once; the
    // rows of keys that meet are compared whole (sameKey()).
    static int64_t sampleOf(const uint8_t* bytes, int pixels) {
        uint64_t hash = kHashStart;
        const int step = std::max(1, pixels / 16);
        for (int x = 0; x < pixels; x += step) {
            uint32_t pixel;
            std::memcpy(&pixel, bytes + x * 4, 4);
            hash = mix(hash, pixel);
        }
        return static_cast<int64_t>(hash);
    }

    static uint64_t hashOf(const uint8_t* bytes, size_t n, uint64_t hash = kHashStart) {
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + k, 8);
            hash = mix(hash, word);
        }
        for (; k < n; ++k) hash = mix(hash, bytes[k]);
        return hash;
    }

    // A key made from a copy since let go can no longer be compared: the rows showing it
    // are drawn again when next asked for.
    void forgetDroppedCopies() {
        prepared_.takeDropped(dropped_);
        if (dropped_.empty()) return;
        std::sort(dropped_.begin(), dropped_.end());
        bool any = false;
        for (RowKey& key : rowKeys_)
            for (const auto& [copy, row] : key.rows)
                if (std::binary_search(dropped_.begin(), dropped_.end(), copy)) {
                    key.gone = true;
                    any = true;
                    break;
                }
        if (!any) return;
        for (int& shows : rowShows_)
            if (shows >= 0 && rowKeys_[static_cast<size_t>(shows)].gone) shows = -1;
    }

    // The index of key_ in rowKeys_, added if new; the keys no row shows any longer go when
    // there are many. The rows of copies a key was made from are compared byte for byte, so
    // two copies of a tile a pixel apart in height (the same middle rows) are one key.
    int keep() {
        const uint64_t hash =
            hashOf(reinterpret_cast<const uint8_t*>(key_.data()), key_.size() * sizeof(int64_t));
        for (size_t k = 0; k < rowKeys_.size(); ++k)
            if (!rowKeys_[k].gone && rowKeys_[k].hash == hash && sameKey(rowKeys_[k]))
                return static_cast<int>(k);
        if (rowKeys_.size() >= kRowKeysKept) {
            std::vector<int> moved(rowKeys_.size(), -1);
            std::vector<RowKey> kept;
            for (int& shows : rowShows_) {
                if (shows < 0) continue;
                int& to = moved[static_cast<size_t>(shows)];
                if (to < 0) {
                    to = static_cast<int>(kept.size());
                    kept.push_back(std::move(rowKeys_[static_cast<size_t>(shows)]));
                }
                shows = to;
            }
            rowKeys_ = std::move(kept);
        }
        rowKeys_.push_back({hash, key_, keyRows_, false});
        return static_cast<int>(rowKeys_.size() - 1);
    }

    bool sameKey(const RowKey& known) const {
        if (known.values != key_ || known.rows.size() != keyRows_.size()) return false;
        for (size_t k = 0; k < keyRows_.size(); ++k) {
            const auto& [was, wasRow] = known.rows[k];
            const auto& [copy, row] = keyRows_[k];
            if (was == copy && wasRow == row) continue;
            // Its width is in the key, and no copy was let go since it was made.
            if (std::memcmp(static_cast<const uint8_t*>(was->pixels) + wasRow * was->pitch,
                            static_cast<const uint8_t*>(copy->pixels) + row * copy->pitch,
                            static_cast<size_t>(copy->w) * 4) != 0)
                return false;
        }
        return true;
    }

    // Whether the rows showing key show it across part (keys hold the part they were made
    // for first): only then do they all show the same pixels there.
    bool acrossPart(int key, const SDL_Rect& part) const {
        const std::vector<int64_t>& values = rowKeys_[static_cast<size_t>(key)].values;
        return values[0] == part.x && values[1] == part.w;
    }

    // Whether n pixels of the frame show the same colours (the frame's unused byte is left
    // as whatever drew the pixel leaves it: a blend 0xFF, a copy 0).
    static bool sameColours(const uint8_t* a, const uint8_t* b, int n) {
        const auto* p = reinterpret_cast<const uint32_t*>(a);
        const auto* q = reinterpret_cast<const uint32_t*>(b);
        for (int x = 0; x < n; x += 16) {
            uint32_t differ = 0;
            for (int k = x; k < std::min(n, x + 16); ++k) differ |= p[k] ^ q[k];
            if (differ & 0x00FFFFFFu) return false;
        }
        return true;
    }

    // Everything the items draw inside part: the bars, the scene's quads over the view's
    // clear colour, and the overlay's.
    void drawPart(const SDL_Rect& part) {
        const int top = std::max(part.y, 0), bottom = std::min(part.y + part.h, target_->h);
        for (int row = top; row < bottom; ++row) rowShows_[static_cast<size_t>(row)] = -1;
        clipTo(part);
        paintBars();
        SDL_Rect inScene;
        if (SDL_IntersectRect(&part, &sceneRect_, &inScene)) {
            clipTo(inScene);
            if (!coversFrame()) {
                // Only where no quad will paint opaquely: under a grid of quads, the seams.
                const Color3B c = render::clearColor();
                fillUncovered(
                    inScene,
                    static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b, 0);
            }
            drawItems(0, overlayFrom_, inScene);
        }
        clipTo(part);
        drawItems(overlayFrom_, items_.size(), part);
    }

    void drawItems(size_t from, size_t to, const SDL_Rect& clip) {
        for (size_t i = from; i < to; ++i) {
            const DrawItem& item = items_[i];
            SDL_Rect both;
            if (!pixel::intersect(bounds_[i], clip, both)) continue;
            const Source& src = sourceAt(i);
            if (!src.image && !src.surface) continue;
            if (i == 0 && item.axisAligned && fillBackdrop(item, src)) continue;
            if (item.axisAligned)
                blit(i, item, src);
            else
                drawTriangles(item, src);
        }
    }

    void showOnWindow(const std::vector<SDL_Rect>& parts) {
        if (target_ != windowSurface_)
            for (const SDL_Rect& part : parts) {
                SDL_Rect from = part, to = part;
                SDL_BlitSurface(target_, &from, windowSurface_, &to);
            }
        if (SDL_UpdateWindowSurfaceRects(window_, parts.data(), static_cast<int>(parts.size())) !=
                0 &&
            !surfaceWarned_) {
            log("RENDER: cannot show the frame on the window: %s", SDL_GetError());
            surfaceWarned_ = true;
        }
    }

    // Two draws before a show mostly damage the same parts (the whole gliding board): each
    // part goes to the window once.
    void hold(const std::vector<SDL_Rect>& parts) {
        const auto within = [](const SDL_Rect& a, const SDL_Rect& b) {
            return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
        };
        for (const SDL_Rect& part : parts) {
            if (std::any_of(held_.begin(), held_.end(),
                            [&](const SDL_Rect& h) { return within(part, h); }))
                continue;
            held_.erase(std::remove_if(held_.begin(), held_.end(),
                                       [&](const SDL_Rect& h) { return within(h, part); }),
                        held_.end());
            held_.push_back(part);
        }
    }

    void clipTo(const SDL_Rect& rect) {
        SDL_SetClipRect(target_, &rect);
        if (geometry_) SDL_RenderSetClipRect(geometry_, &rect);
    }

    // Black wherever the scene's rectangle leaves the output uncovered (within the clip).
    void paintBars() {
        const SDL_Rect& scene = sceneRect_;
        const int right = scene.x + scene.w, bottom = scene.y + scene.h;
        fillRect(target_, {0, 0, target_->w, scene.y}, 0);
        fillRect(target_, {0, bottom, target_->w, target_->h - bottom}, 0);
        fillRect(target_, {0, scene.y, scene.x, scene.h}, 0);
        fillRect(target_, {right, scene.y, target_->w - right, scene.h}, 0);
    }

    // Whether the first quad paints every pixel of the scene's rectangle opaquely (a
    // backdrop), making the clear moot.
    bool coversFrame() {
        if (coversFrame_ < 0) coversFrame_ = firstCoversFrame() ? 1 : 0;
        return coversFrame_ == 1;
    }

    bool firstCoversFrame() {
        if (overlayFrom_ == 0) return false;
        const DrawItem& first = items_.front();
        if (!first.axisAligned || first.kind != DrawKind::Image || first.opacity != 255)
            return false;
        const render::Image* image = render::imageFor(first);
        if (!image) return false;
        const SDL_Rect at = render::snappedRect(first);
        const SDL_Rect& frame = sceneRect_;
        if (at.x > frame.x || at.y > frame.y || at.x + at.w < frame.x + frame.w ||
            at.y + at.h < frame.y + frame.h)
            return false;
        if (image->opaque) return true;
        // A see-through image stretched so far that only its plain, opaque middle shows.
        SDL_Surface* copy =
            prepared(sourceAt(0), at.w, at.h, windowFor(at, sceneRect_), first.opacity);
        return copy && copy->w == 1 && copy->h == 1 &&
               (*static_cast<const uint32_t*>(copy->pixels) >> 24) == 255;
    }

    // The part of a copy of size at that is kept: the whole copy, unless it would be larger
    // than the area it is laid out over (a stretched backdrop), when only what shows.
    static SDL_Rect windowFor(const SDL_Rect& at, const SDL_Rect& area) {
        SDL_Rect window{0, 0, at.w, at.h};
        if (static_cast<long long>(at.w) * at.h > static_cast<long long>(area.w) * area.h) {
            SDL_Rect shown;
            if (SDL_IntersectRect(&at, &area, &shown))
                window = {shown.x - at.x, shown.y - at.y, shown.w, shown.h};
        }
        return window;
    }

    // A frame drawn only where it changed still shows every item: their copies count as used,
    // so that the cache keeps what is on screen and lets go of what is not.
    void markOnScreen() {
        for (size_t i = 0; i < items_.size(); ++i) {
            const DrawItem& item = items_[i];
            const Source& src = sourceAt(i);
            if (!src.image && !src.surface) continue;
            if (!item.axisAligned) {
                auto tex = textures_.find(src.id);
                if (tex != textures_.end()) tex->second.used = frame_;
                continue;
            }
            const SDL_Rect at = bounds_[i];
            if (at.w <= 0 || at.h <= 0) continue;
            const SDL_Rect area =
                i < overlayFrom_ ? sceneRect_ : SDL_Rect{0, 0, target_->w, target_->h};
            const SDL_Rect window = windowFor(at, area);
            prepared_.markUsed(ScaledCache::keyOf(src, at.w, at.h, window, item.opacity), frame_);
            if (under_[i] >= 0)
                prepared_.markUsed(ScaledCache::keyOver(src, at.w, at.h, window, item.opacity,
                                                        static_cast<uint32_t>(under_[i])),
                                   frame_);
        }
    }

    const Source& sourceAt(size_t i) {
        if (!sourceKnown_[i]) {
            sources_[i] = sourceFor(items_[i]);
            sourceKnown_[i] = 1;
        }
        return sources_[i];
    }

    Source sourceFor(const DrawItem& item) {
        if (item.kind == DrawKind::Text) {
            auto& entry = labels_.get(
                item.label, item.textPixels, frame_,
                [](const Label* l, int px) {
                    return text::renderWhite(l->getString(), l->getFontFile(), px, l->getHAlign(),
                                             text::edgePixels(l->getEdge(), px));
                },
                [](SDL_Surface* s) { SDL_FreeSurface(s); });
            return {nullptr, entry.resource, entry.id, false, item.color};
        }
        const render::Image* image =
            item.kind == DrawKind::Image ? render::imageFor(item) : nullptr;
        // The placeholder keeps its own colours so that it stays visible on any tint.
        if (!image)
            return {&render::placeholderImage(), nullptr, render::placeholderImage().id, true,
                    colors::kWhite};
        return {image, nullptr, image->id, image->opaque, item.color};
    }

    // What blit() draws item i from this frame, worked out on first use.
    const Planned& planOf(size_t i, const Source& src) {
        Planned& plan = planned_[i];
        if (!plan.known) {
            plan.known = true;
            plan.how = planBlit(i, items_[i], src, plan);
        }
        return plan;
    }

    void blit(size_t index, const DrawItem& item, const Source& src) {
        const Planned& plan = planOf(index, src);
        switch (plan.how) {
            case Planned::Nothing:
                return;
            case Planned::Over:
                prepared_.drawOver(plan.copy, plan.middle, target_, plan.to);
                break;
            case Planned::Fill:
                fillRect(target_, plan.to, plan.colour);
                break;
            case Planned::Copy:
                prepared_.draw(plan.copy, plan.middle, src.opaque, item.opacity, target_, plan.to);
                break;
        }
    }

    Planned::How planBlit(size_t index, const DrawItem& item, const Source& src, Planned& plan) {
        SDL_Rect at = bounds_[index];
        if (at.w <= 0 || at.h <= 0) return Planned::Nothing;
        SDL_Rect shown;
        const SDL_Rect area = areaOf(index);
        if (!SDL_IntersectRect(&at, &area, &shown)) return Planned::Nothing;
        const SDL_Rect window = windowFor(at, area);
        plan.to = {at.x + window.x, at.y + window.y, window.w, window.h};
        if (index < under_.size() && under_[index] >= 0) {
            // Nothing but the backdrop lies beneath: its copy already blended over it.
            plan.colour = static_cast<uint32_t>(under_[index]);
            plan.copy =
                prepared_.getOver(src, at.w, at.h, window, item.opacity, plan.colour, frame_);
            // Without its copy, the backdrop's fill left this to the quad.
            if (!plan.copy) return Planned::Fill;
            knowCopy(plan);
            return Planned::Over;
        }
        plan.copy = prepared(src, at.w, at.h, window, item.opacity);
        if (!plan.copy) return Planned::Nothing;
        knowCopy(plan);
        return Planned::Copy;
    }

    void knowCopy(Planned& plan) const {
        plan.middle = prepared_.middleOf(plan.copy);
        plan.rowChanges = prepared_.rowChangesOf(plan.copy);
    }

    // A plain backdrop (the first quad, one solid colour, opaque) is filled only where no
    // later opaque upright quad paints over it: under a grid of quads that is little more
    // than the strips under the quads that are see-through. Returns false when item is not
    // such a backdrop, for blit() to draw.
    bool fillBackdrop(const DrawItem& item, const Source& src) {
        if (!backdropIsPlain(item, src)) return false;
        fillUncovered(backdropShown_, backdropColour_, 1);
        return true;
    }

    // Whether the first item is a plain backdrop, worked out once a frame.
    bool backdropIsPlain(const DrawItem& first, const Source& src) {
        if (backdrop_ < 0)
            backdrop_ =
                plainBackdrop(first, src, areaOf(0), backdropColour_, backdropShown_) ? 1 : 0;
        return backdrop_ == 1;
    }

    // What item i is laid out over: the scene's rectangle, or the whole output for the
    // overlay's.
    SDL_Rect areaOf(size_t i) const {
        return i < overlayFrom_ ? sceneRect_ : SDL_Rect{0, 0, target_->w, target_->h};
    }

    // Whether item is a plain backdrop: opaque, one solid colour, shown over area (where).
    bool plainBackdrop(const DrawItem& item, const Source& src, const SDL_Rect& area,
                       uint32_t& colour, SDL_Rect& shown) {
        if (item.opacity != 255) return false;
        const SDL_Rect at = render::snappedRect(item);
        if (at.w <= 0 || at.h <= 0 || !SDL_IntersectRect(&at, &area, &shown)) return false;
        // The same window of the copy as blit() asks for, so both share one cached copy.
        SDL_Surface* copy = prepared(src, at.w, at.h, windowFor(at, area), item.opacity);
        if (!copy || copy->w != 1 || copy->h != 1) return false;
        const uint32_t pixel = *static_cast<const uint32_t*>(copy->pixels);
        if (!src.opaque && (pixel >> 24) != 255) return false;
        colour = pixel & 0x00FFFFFFu;
        return true;
    }

    // Which of the scene's quads lie on nothing but a plain backdrop (no earlier quad draws
    // anything beneath them): those that blend (see-through pixels, or faded) are drawn from
    // a copy already blended over the backdrop's colour, one write a pixel, and the backdrop
    // is not filled beneath them. under_[i] is that colour, or -1.
    void findQuadsOnBackdrop() {
        under_.assign(items_.size(), -1);
        if (overlayFrom_ < 2 || !items_.front().axisAligned) return;
        const Source& back = sourceAt(0);
        if (!back.image && !back.surface) return;
        uint32_t colour = 0;
        SDL_Rect backdrop;
        if (!plainBackdrop(items_.front(), back, sceneRect_, colour, backdrop)) return;
        earlier_.clear();
        for (size_t i = 1; i < overlayFrom_; ++i) {
            const DrawItem& item = items_[i];
            const SDL_Rect& bounds = bounds_[i];
            const bool onBackdrop = quadToBlend(item) && [&] {
                const SDL_Rect at = bounds_[i];
                if (at.w <= 0 || at.h <= 0) return false;
                const SDL_Rect window = windowFor(at, sceneRect_);
                const SDL_Rect to{at.x + window.x, at.y + window.y, window.w, window.h};
                // Only what shows in the scene's rectangle is drawn (a tile half off the top).
                SDL_Rect shown, inside;
                if (!SDL_IntersectRect(&to, &sceneRect_, &shown) ||
                    !SDL_IntersectRect(&shown, &backdrop, &inside) ||
                    !SDL_RectEquals(&inside, &shown))
                    return false;
                for (const auto& [e, j] : earlier_) {
                    SDL_Rect both;
                    if (SDL_IntersectRect(&e, &shown, &both) && !clearWhere(j, both)) return false;
                }
                return true;
            }();
            if (onBackdrop) under_[i] = colour;
            earlier_.emplace_back(bounds, i);
        }
    }

    // Whether quad j, itself on the backdrop alone, leaves part (frame pixels) clear: two rows
    // of tiles that overlap by their clear margins still lie on the backdrop alone.
    bool clearWhere(size_t j, const SDL_Rect& part) {
        if (under_[j] < 0) return false;
        const DrawItem& item = items_[j];
        const SDL_Rect at = bounds_[j];
        const SDL_Rect window = windowFor(at, sceneRect_);
        const SDL_Surface* copy =
            prepared_.find(ScaledCache::keyOf(sourceAt(j), at.w, at.h, window, item.opacity));
        if (!copy || copy->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
        const SDL_Rect inCopy{part.x - at.x - window.x, part.y - at.y - window.y, part.w, part.h};
        // A tile's clear margins are known from its copy's making; others are looked at.
        const pixel::PlainMiddle* middle = prepared_.middleOf(copy);
        if (middle && middle->clearAt(inCopy, copy->w, copy->h)) return true;
        return pixel::clearIn(copy, inCopy);
    }

    // An upright image that blends over what is beneath it; an image not decoded yet waits
    // for the next frame, as in fillUncovered().
    static bool quadToBlend(const DrawItem& item) {
        if (!item.axisAligned || item.kind != DrawKind::Image || item.opacity == 0) return false;
        const render::Image* image = render::loadedImageFor(item);
        return image && (!image->opaque || item.opacity < 255);
    }

    // Fills area (within the clip) with colour wherever no quad of the scene from
    // items_[from] on paints opaquely: opaque upright images, and the plain opaque middles of
    // see-through ones already prepared at the size they are drawn (a quad not prepared yet
    // counts from the next frame on).
    void fillUncovered(const SDL_Rect& area, uint32_t colour, size_t from) {
        SDL_Rect shown;
        if (!pixel::intersect(area, target_->clip_rect, shown)) return;
        covers_.clear();
        for (const SDL_Rect& cover : coversFrom(from)) {
            SDL_Rect c;
            if (pixel::intersect(cover, shown, c)) covers_.push_back(c);
        }
        fillBetween(shown, colour);
    }

    // Where the quads from items_[from] on paint opaquely (see fillUncovered), in the frame,
    // worked out once a frame.
    const std::vector<SDL_Rect>& coversFrom(size_t from) {
        Covers& known = coverRects_[from == 0 ? 0 : 1];
        if (known.known) return known.rects;
        known.known = true;
        known.rects.clear();
        for (size_t i = from; i < overlayFrom_; ++i) {
            const DrawItem& later = items_[i];
            if (under_[i] >= 0) {  // drawn from a copy that holds the backdrop too
                const SDL_Rect at = bounds_[i];
                const SDL_Rect window = windowFor(at, sceneRect_);
                known.rects.push_back({at.x + window.x, at.y + window.y, window.w, window.h});
                continue;
            }
            if (!later.axisAligned || later.kind != DrawKind::Image || later.opacity != 255)
                continue;
            // An image not loaded yet is not decoded for this look ahead (the frame's own
            // drawing then decodes and lets go of one large image at a time): its quad
            // counts as covering from the next frame on.
            const render::Image* image = render::loadedImageFor(later);
            if (!image) continue;
            const SDL_Rect r = bounds_[i];
            SDL_Rect cover = r;
            if (!image->opaque && !plainMiddleOf(*image, later, r, cover)) continue;
            if (cover.w > 0 && cover.h > 0) known.rects.push_back(cover);
        }
        return known.rects;
    }

    // Fills shown with colour but for covers_.
    void fillBetween(const SDL_Rect& shown, uint32_t colour) {
        // Horizontal bands between the covering quads' top and bottom edges; in each band,
        // the gaps between the quads that span it.
        edges_.assign({shown.y, shown.y + shown.h});
        for (const SDL_Rect& c : covers_) {
            edges_.push_back(c.y);
            edges_.push_back(c.y + c.h);
        }
        std::sort(edges_.begin(), edges_.end());
        edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
        for (size_t e = 0; e + 1 < edges_.size(); ++e) {
            const int top = edges_[e], bottom = edges_[e + 1];
            spans_.clear();
            for (const SDL_Rect& c : covers_)
                if (c.y <= top && c.y + c.h >= bottom) spans_.emplace_back(c.x, c.x + c.w);
            std::sort(spans_.begin(), spans_.end());
            int x = shown.x;
            for (const auto& [left, right] : spans_) {
                if (left > x) fillRect(target_, {x, top, left - x, bottom - top}, colour);
                x = std::max(x, right);
            }
            const int end = shown.x + shown.w;
            if (x < end) fillRect(target_, {x, top, end - x, bottom - top}, colour);
        }
    }

    // Where the opaque plain middle of item's prepared copy lands in the frame, if it has one.
    bool plainMiddleOf(const render::Image& image, const DrawItem& item, const SDL_Rect& at,
                       SDL_Rect& out) const {
        const SDL_Rect window = windowFor(at, sceneRect_);
        const Color3B t = item.color;
        const uint32_t rgba = static_cast<uint32_t>(t.r) << 24 | static_cast<uint32_t>(t.g) << 16 |
                              static_cast<uint32_t>(t.b) << 8 | item.opacity;
        const SDL_Surface* copy =
            prepared_.find({image.id, at.w, at.h, window.x, window.y, window.w, window.h, rgba});
        if (!copy) return false;
        if (copy->w == 1 && copy->h == 1) {
            if ((*static_cast<const uint32_t*>(copy->pixels) >> 24) != 255) return false;
            out = {at.x + window.x, at.y + window.y, window.w, window.h};
            return true;
        }
        const pixel::PlainMiddle* middle = prepared_.middleOf(copy);
        if (!middle || (middle->argb >> 24) != 255) return false;
        const SDL_Rect& m = middle->rect;
        out = {at.x + window.x + m.x, at.y + window.y + m.y, m.w, m.h};
        return true;
    }

    SDL_Surface* prepared(const Source& src, int w, int h, const SDL_Rect& window,
                          uint8_t opacity) {
        return prepared_.get(src, w, h, window, opacity, frame_);
    }

    void drawTriangles(const DrawItem& item, const Source& src) {
        if (!geometry_) {
            geometry_ = SDL_CreateSoftwareRenderer(target_);
            if (!geometry_) {
                log("RENDER: no software renderer: %s", SDL_GetError());
                return;
            }
            SDL_RenderSetClipRect(geometry_, &target_->clip_rect);
        }
        auto& tex = textures_[src.id];
        if (!tex.value) {
            SDL_Surface* pixels = src.image ? render::pixels(*src.image) : src.surface;
            if (pixels) tex.value = SDL_CreateTextureFromSurface(geometry_, pixels);
            if (src.image) render::doneWithPixels(*src.image);
            if (!tex.value) return;
            SDL_SetTextureBlendMode(tex.value, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex.value, SDL_ScaleModeLinear);
        }
        tex.used = frame_;
        const SDL_Color c{src.tint.r, src.tint.g, src.tint.b, item.opacity};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        SDL_Vertex vertices[4];
        for (int k = 0; k < 4; ++k)
            vertices[k] = {{item.corner[k].x, item.corner[k].y}, c, {u[k], v[k]}};
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(geometry_, tex.value, vertices, 4, indices, 6);
        // Blits that follow go straight to the surface, so the triangles must land first.
        SDL_RenderFlush(geometry_);
    }

    void sweep() {
        prepared_.sweep(frame_);
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->second.used + kKeepFrames < frame_) {
                SDL_DestroyTexture(it->second.value);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
        labels_.sweep(frame_, kKeepFrames, [](SDL_Surface* s) { SDL_FreeSurface(s); });
    }

    std::vector<Source> sources_;
    std::vector<char> sourceKnown_;
    std::vector<Planned> planned_;
    std::vector<SDL_Rect> bounds_;  // each item's itemBounds()
    int coversFrame_ = -1;          // -1 until known this frame
    int backdrop_ = -1;             // whether the first item is a plain backdrop, -1 until known
    uint32_t backdropColour_ = 0;
    SDL_Rect backdropShown_{0, 0, 0, 0};
    Covers coverRects_[2];  // coversFrom(0) and coversFrom(1)
    // drawInBands(): for each row, the columns [left, right) where it may differ from the
    // row above (none when left >= right).
    std::vector<int> changeLeft_, changeRight_;
    // Per row of the target: the rowKeys_ entry it shows, -1 when not known.
    std::vector<int> rowShows_;
    std::vector<RowKey> rowKeys_;
    std::vector<int64_t> key_;  // rowKeyOf()'s scratch
    std::vector<std::pair<const SDL_Surface*, int>> keyRows_;
    std::vector<const SDL_Surface*> dropped_;  // forgetDroppedCopies()'s scratch
    std::vector<std::pair<int, bool>> alike_;  // drawInBands(): keys seen to draw a band's row
    // fillBackdrop()'s scratch lists, kept to spare an allocation a frame.
    std::vector<SDL_Rect> covers_;
    std::vector<int> edges_;
    std::vector<std::pair<int, int>> spans_;
    std::vector<std::pair<SDL_Rect, size_t>> earlier_;  // the bounds of the quads before
    std::vector<int64_t> under_;  // per item: the backdrop colour it alone lies on, or -1
    SDL_Surface* target_ = nullptr;
    bool ownsTarget_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* windowSurface_ = nullptr;
    int windowW_ = 0, windowH_ = 0;
    bool surfaceWarned_ = false;
    SDL_Rect askedSceneRect_{0, 0, 0, 0};
    SDL_Rect sceneRect_{0, 0, 0, 0};
    size_t overlayFrom_ = 0;  // items_ before it are the scene's
    render::DrawnFrame drawn_;
    std::vector<SDL_Rect> damage_;
    bool holding_ = false;
    std::vector<SDL_Rect> held_;  // drawn since the last show, not shown yet
    SDL_Renderer* geometry_ = nullptr;
    ScaledCache prepared_;
    std::unordered_map<uint64_t, Used<SDL_Texture*>> textures_;
    render::LabelCache<SDL_Surface*> labels_;
    std::vector<DrawItem> items_;
    unsigned long long frame_ = 0;
};

}  // namespace

std::unique_ptr<Renderer> Renderer::createSoftware(int w, int h) {
    return std::make_unique<SoftwareRenderer>(w, h);
}

std::unique_ptr<Renderer> render::createWindowSurfaceRenderer(SDL_Window* window) {
    return std::make_unique<SoftwareRenderer>(window);
}

}  // namespace eng
