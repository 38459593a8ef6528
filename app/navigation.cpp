#include "app/navigation.h"

#include <utility>

#include "engine/director.h"
#include "engine/input.h"
#include "engine/log.h"

namespace nav {

void goTo(std::unique_ptr<eng::Scene> next) {
    if (!next) {
        // Input goes back on: the screen that asked had turned it off for its transition.
        eng::log("NAVIGATION: the next screen could not be built; staying on this one");
        eng::setInputEnabled(true);
        return;
    }
    eng::Director::instance().replaceScene(std::move(next));
}

}  // namespace nav
