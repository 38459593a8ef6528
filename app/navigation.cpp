#include "app/navigation.h"

#include <utility>

#include "engine/director.h"
#include "engine/input.h"
#include "engine/log.h"

namespace nav {

void goTo(const std::function<std::unique_ptr<eng::Scene>()>& build) {
    eng::Director& director = eng::Director::instance();
    if (director.hasPendingScene()) {
        // Another handler of the same event has already chosen the next screen; a second
        // build would run its side effects (music, adverts) for a screen never shown. The
        // first screen's build switched input on; this caller may have switched it off since.
        eng::log(
            "NAVIGATION: a second screen asked for before the first one runs; keeping the "
            "first");
        eng::setInputEnabled(true);
        return;
    }
    std::unique_ptr<eng::Scene> next = build ? build() : nullptr;
    if (!next) {
        // Input goes back on: the screen that asked had turned it off for its transition.
        eng::log("NAVIGATION: the next screen could not be built; staying on this one");
        eng::setInputEnabled(true);
        return;
    }
    director.replaceScene(std::move(next));
}

}  // namespace nav
