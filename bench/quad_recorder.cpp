/*
 * Turns draw items into quads that name their source by index; the source list only grows across
 * calls, so an index means the same in every recorded frame.
 */
#include "bench/quad_recorder.h"

#include "engine/files.h"
#include "engine/label.h"

namespace bench {

std::vector<Quad> QuadRecorder::frame(const std::vector<eng::render::DrawItem>& items) {
    std::vector<Quad> quads;
    for (const auto& item : items) {
        if (!item.axisAligned || item.kind == eng::render::DrawKind::Placeholder) {
            ++skipped_;
            continue;
        }
        quads.push_back({sourceOf(item), eng::render::snappedRect(item), item.color.r, item.color.g,
                         item.color.b, item.opacity});
    }
    return quads;
}

int QuadRecorder::sourceOf(const eng::render::DrawItem& item) {
    QuadSource s;
    if (item.kind == eng::render::DrawKind::Text) {
        s.text = item.label->getString();
        s.font = eng::FileUtils::instance().fullPathFor(item.label->getFontFile());
        s.px = item.textPixels;
    } else {
        // Relies on frame() having dropped placeholders, since the file is dereferenced unchecked.
        s.file = eng::FileUtils::instance().fullPathFor(*item.file);
    }
    // The size before the push is the new source's index: a third distinct source gets 2, and its
    // repeats find 2 and add nothing.
    auto [at, added] = index_.emplace(std::make_tuple(s.file, s.text, s.font, s.px),
                                      static_cast<int>(sources_.size()));
    if (added) sources_.push_back(s);
    return at->second;
}

}  // namespace bench
