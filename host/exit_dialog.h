// The exit dialog with which the desktop window answers the host's exit request: "Quit
// Quaverly?" over a dimmed game, with Quit and Stay, in the player's language. It knows its
// layout and its keys and pointer; the window routes input to it while it is open and quits
// or closes it on the player's choice.
#pragma once

#include "engine/node.h"
#include "engine/types.h"

class ExitDialog {
public:
    enum class Choice { None, Quit, Stay };
    /// Left and Right focus the button on that side, Tab the other one; Choose takes the
    /// focused button, Cancel (Escape, the back key) means Stay.
    enum class Key { Left, Right, Tab, Choose, Cancel };

    /// Opens with Stay focused, so that a key pressed by mistake keeps the game going.
    void open();
    void close();
    bool isOpen() const { return open_; }
    Choice focused() const { return focus_; }

    Choice key(Key k);
    /// The pointer in output pixels (origin bottom-left, y up). A button is chosen by a
    /// press and a release on it; the focus follows the pointer over the buttons.
    void pointerDown(eng::Vec2 p);
    Choice pointerUp(eng::Vec2 p);
    void pointerMove(eng::Vec2 p);

    /// Lays the dialog out over game, the game's rectangle in output pixels (origin
    /// bottom-left, y up). The buttons swap sides when the game's texts read right to left.
    void place(const eng::Rect& game, bool rightToLeft);
    /// Whether the dialog looks different since it was last added to an overlay.
    bool changed() const { return stale_; }
    /// Adds the open dialog, as placed, to root, a tree in output pixels (y up).
    void addTo(eng::Node& root);
    /// Where a button is, as placed.
    eng::Rect buttonRect(Choice which) const;

private:
    Choice at(eng::Vec2 p) const;

    bool open_ = false;
    Choice focus_ = Choice::Stay;
    Choice pressed_ = Choice::None;
    eng::Rect game_;
    bool rightToLeft_ = false;
    eng::Rect panel_, quitRect_, stayRect_;
    bool stale_ = false;
};
