// Our renderer's quads as plain records (bench/plain_floor.h): what the floor and the peer
// are given to draw, so that they draw the very scene ours draws.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "bench/plain_floor.h"
#include "render_scene.h"

namespace bench {

class QuadRecorder {
public:
    /// The upright quads of items in drawing order; rotated or skewed quads and placeholders
    /// are left out and counted.
    std::vector<Quad> frame(const std::vector<eng::render::DrawItem>& items);
    const std::vector<QuadSource>& sources() const { return sources_; }
    int skipped() const { return skipped_; }

private:
    int sourceOf(const eng::render::DrawItem& item);

    std::vector<QuadSource> sources_;
    std::map<std::tuple<std::string, std::string, std::string, int>, int> index_;
    int skipped_ = 0;
};

}  // namespace bench
