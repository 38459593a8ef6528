// The scene director: the running scene, the window view and its design resolution, the
// frame loop (fixed steps of the frame interval), and the action list, scheduler and input
// dispatcher that every node uses. Single-threaded: everything runs on the main thread.
#pragma once

#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/scheduler.h"
#include "engine/types.h"

namespace eng {

class Action;
class Node;
class Scene;

enum class ResolutionPolicy { ExactFit };

/// The window's view: its name, its frame size in pixels and the design resolution that the
/// exact-fit policy stretches over it (each axis by its own factor).
class View {
public:
    static std::unique_ptr<View> create(std::string name);
    explicit View(std::string name) : name_(std::move(name)) {}
    const std::string& getName() const { return name_; }
    void setFrameSize(Size pixels) { frame_ = pixels; }
    Size getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float w, float h, ResolutionPolicy policy);
    Size getDesignSize() const { return design_; }
    /// Pixels per design point on each axis.
    float getScaleX() const { return design_.width > 0 ? frame_.width / design_.width : 1; }
    float getScaleY() const { return design_.height > 0 ? frame_.height / design_.height : 1; }
    /// What the frame shows where no node draws (black until set).
    void setClearColor(Color3B c) { clear_ = c; }
    Color3B getClearColor() const { return clear_; }

private:
    std::string name_;
    Size frame_{768, 1024};
    Size design_{768, 1024};
    Color3B clear_ = colors::kBlack;
};

/// Actions run on nodes, stepped once per frame in the order they were started.
class ActionList {
public:
    ActionList();
    ~ActionList();
    Action* add(Node* target, std::unique_ptr<Action> a);
    void removeAll(Node* target);
    /// Removes target's actions whose tag is tag.
    void removeTagged(Node* target, int tag);
    std::size_t count(const Node* target) const;
    std::size_t size() const;
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Director {
public:
    static Director& instance();
    /// Destroys the running and pending scenes and clears every list: a fresh director, for
    /// tests and for a runner that shuts down.
    void reset();

    View* getView() const { return view_.get(); }
    void setView(std::unique_ptr<View> v);

    void setDisplayStats(bool on) { stats_ = on; }
    bool isDisplayStats() const { return stats_; }
    void setFrameInterval(float seconds) { interval_ = seconds; }
    float getFrameInterval() const { return interval_; }

    /// Window size in design points: the design size once a design resolution is set.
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
    bool stats_ = false;
    bool animating_ = true;
    float interval_ = 1.0f / 60;
    unsigned long long frames_ = 0;
    double time_ = 0;
};

}  // namespace eng
