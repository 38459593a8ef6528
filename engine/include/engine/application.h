// The application base class: the four callbacks a platform runner calls.
#pragma once

namespace eng {

class Application {
public:
    Application();
    virtual ~Application();
    /// The one application of the process (the last one constructed).
    static Application* instance();

    /// Once, when the view can be created. Returns whether launch succeeded.
    virtual bool onLaunch() = 0;
    virtual void onBackground() = 0;
    virtual void onForeground() = 0;
};

}  // namespace eng
