// The scene director: the running scene, the window view and its design resolution, the
// frame loop (fixed steps of the frame interval), and the action list, scheduler and input
// dispatcher that every node uses. Single-threaded: everything runs on the main thread.
#pragma once

#include <memory>
#include <string>

#include "engine/action_list.h"
#include "engine/input.h"
#include "engine/scheduler.h"
#include "engine/types.h"

namespace eng {

class Scene;

enum class ResolutionPolicy { ExactFit };

/// The window's view: its name, its frame size in pixels and the design resolution that the
/// exact-fit policy stretches over it (each axis by its own factor). Until both sizes are
/// set the view is unscaled: the one that is set stands for the other.
class View {
public:
    static std::unique_ptr<View> create(std::string name);
    explicit View(std::string name) : name_(std::move(name)) {}
    const std::string& getName() const { return name_; }
    void setFrameSize(Size pixels) { frame_ = pixels; }
    Size getFrameSize() const { return isSet(frame_) ? frame_ : design_; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
    Size getDesignSize() const { return isSet(design_) ? design_ : frame_; }
    /// Pixels per design point on each axis.
    float getScaleX() const { return scale(getFrameSize().width, getDesignSize().width); }
    float getScaleY() const { return scale(getFrameSize().height, getDesignSize().height); }
    /// What the frame shows where no node draws (black until set).
    void setClearColor(Color3B c) { clear_ = c; }
    Color3B getClearColor() const { return clear_; }

private:
    static bool isSet(Size s) { return s.width > 0 && s.height > 0; }
    static float scale(float pixels, float points) { return points > 0 ? pixels / points : 1; }

    std::string name_;
    Size frame_;
    Size design_;
    Color3B clear_ = colors::kBlack;
};

class Director {
public:
    static Director& instance();
    /// Destroys the running and pending scenes and clears every list: a fresh director, for
    /// tests and for a runner that shuts down.
    void reset();

    View* getView() const { return view_.get(); }
    void setView(std::unique_ptr<View> v);

    void setFrameInterval(float seconds) { interval_ = seconds; }
    float getFrameInterval() const { return interval_; }

    /// Window size in design points: the view's design size (0 x 0 until there is a view).
    Size getWinSize() const;

    /// Both take effect at the start of the next frame: the old scene (and all it holds)
    /// is destroyed then, and the new one becomes the running scene. A second request
    /// before that frame replaces the first (the first is destroyed unused).
    void runWithScene(std::unique_ptr<Scene> s);
    void replaceScene(std::unique_ptr<Scene> s);
    Scene* getRunningScene() const { return running_.get(); }
    bool hasPendingScene() const { return pending_ != nullptr; }

    /// Frame loop switch (background / foreground). Recorded as trace kind "director".
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    /// One frame of exactly the frame interval: pending scene swap, then actions, then the
    /// scheduler. Does nothing while the frame loop is stopped. Returns whether it ran.
    bool stepFrame();
    /// Frames run so far, and their summed time in seconds.
    unsigned long long frameCount() const { return frames_; }
    double totalTime() const { return time_; }

    /// View pixels (origin top-left) to design points (origin bottom-left), and back.
    Vec2 convertToGL(Vec2 view) const;
    Vec2 convertToUI(Vec2 gl) const;

    Scheduler& scheduler() { return *scheduler_; }
    ActionList& actions() { return *actions_; }
    EventDispatcher& dispatcher() { return *dispatcher_; }

private:
    Director();
    void swapScene();

    std::unique_ptr<View> view_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionList> actions_;
    std::unique_ptr<EventDispatcher> dispatcher_;
    std::unique_ptr<Scene> running_;
    std::unique_ptr<Scene> pending_;
    bool animating_ = true;
    float interval_ = 1.0f / 60;
    unsigned long long frames_ = 0;
    double time_ = 0;
};

}  // namespace eng
