// The design area every screen lays its nodes out in, and how the window compares with it.
#pragma once

#include "engine/types.h"

namespace fit {

/// Portrait design area, in points: the view stretches it over the whole window.
constexpr eng::Size kDesignSize{768, 1024};

/// Window width / 768 and height / 1024: 1.0 each under the design resolution.
eng::Vec2 windowFactors();

/// The mean of the two factors, for nodes that keep their proportions.
float meanFactor();

}  // namespace fit
