// The game's application: answers the engine's four lifecycle callbacks. Launch prepares the
// window, the 768 x 1024 design area and the music, writes the first-launch defaults of the
// settings store and runs the main screen.
#pragma once

#include "engine/application.h"

namespace eng {
class View;
}

/// The game's design area on view: 768 x 1024 points, exact fit, and the slate that shows
/// where no node draws (between the tiles and below the board).
void setUpDesignView(eng::View& view);

class AppDelegate : public eng::Application {
public:
    AppDelegate();
    ~AppDelegate() override;

    /// 8 bits each of red, green, blue and alpha, 24 of depth, 8 of stencil.
    /// The launch sequence; always returns true.
    bool onLaunch() override;
    /// Stops the frame loop only; music and game state are left alone.
    void onBackground() override;
    /// Starts the frame loop again; everything resumes where it stopped.
    void onForeground() override;
};
