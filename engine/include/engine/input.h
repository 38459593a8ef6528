// Touch and key delivery: one-touch-at-a-time listeners with scene-graph priority,
// key listeners, and the global input switch.
//
// A touch-down is offered to the touch listeners of the running scene from the node drawn
// on top downwards. Each listener whose onBegan returns true claims the touch and gets its
// move, up and cancel; one that declined gets none of them. A swallowing listener that
// claims the touch hides it from every listener below (button menus swallow; plain
// listeners do not). Key events go to every key listener, topmost first.
// While the input switch is off no touch or key event reaches any listener.
#pragma once

#include <functional>
#include <memory>

#include "engine/types.h"

namespace eng {

class Node;

enum class TouchPhase { Down, Move, Up, Cancel };

/// Engine key codes: the ones the game names. Other codes pass through by number.
enum class KeyCode : int { Back = 6, Enter = 35 };

struct Touch {
    Vec2 view;      ///< window pixels, origin top-left, y down
    Vec2 location;  ///< design points, origin bottom-left, y up
    Vec2 getLocation() const { return location; }
};

struct TouchListener {
    std::function<bool(Touch&)> onBegan;
    std::function<void(Touch&)> onMoved;
    std::function<void(Touch&)> onEnded;
    std::function<void(Touch&)> onCancelled;
    bool swallow = false;
};

struct KeyListener {
    std::function<void(KeyCode)> onReleased;
};

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    void addTouchListener(Node* owner, TouchListener listener);
    void addKeyListener(Node* owner, KeyListener listener);
    /// Drops every listener of owner (called when a node dies).
    void removeListeners(Node* owner);

    /// The global input switch. Every call is recorded (trace kind "input").
    void setEnabled(bool on);
    bool isEnabled() const;

    /// Delivers one touch event at a view point to the running scene.
    /// Returns false when the input switch was off (nothing delivered).
    bool dispatchTouch(TouchPhase phase, Vec2 viewPoint);
    /// Delivers a key press or release. Returns false when the input switch was off.
    bool dispatchKey(KeyCode code, bool pressed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Shorthand for Director::instance().dispatcher().setEnabled(on).
void setInputEnabled(bool on);
bool isInputEnabled();

}  // namespace eng
