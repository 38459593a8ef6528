// The application base class: the four callbacks a platform runner calls.
#pragma once

namespace eng {

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class Application {
public:
    Application();
    virtual ~Application();
    /// The one application of the process (the last one constructed).
    static Application* instance();

    /// Asked before the view exists.
    virtual SurfaceAttributes surfaceAttributes() { return {}; }
    /// Once, when the view can be created. Returns whether launch succeeded.
    virtual bool onLaunch() = 0;
    virtual void onBackground() = 0;
    virtual void onForeground() = 0;
};

}  // namespace eng
