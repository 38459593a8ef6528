/*
 * Divides the director's window size by the design area afresh on each call.
 */
#include "app/window_fit.h"

#include "engine/director.h"

namespace fit {

eng::Vec2 windowFactors() {
    const eng::Size win = eng::Director::instance().getWinSize();
    return {win.width / kDesignSize.width, win.height / kDesignSize.height};
}

// For instance, factors of 2 and 1 give 1.5.
float meanFactor() {
    const eng::Vec2 f = windowFactors();
    return (f.x + f.y) / 2;
}

}  // namespace fit
