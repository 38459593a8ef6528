/*
 * Holds the state of a two-button dialog and turns keys and pointer events into a choice, which it
 * returns to the caller and does not act on or close itself for. place() must run before the
 * pointer or the drawing can work, since hit tests and addTo() both use the rectangles it
 * computes. Input moves the focus and the pressed button and marks the dialog stale; addTo()
 * builds the nodes from that state and clears the mark. Closing also marks it stale, so that the
 * caller learns the old picture has to go.
 */
#include "host/exit_dialog.h"

#include <algorithm>
#include <string>

#include "host/overlay_parts.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

using overlay::addBox;
using overlay::addText;
using overlay::kShade;

// Sizes as parts of the game's width, so the dialog keeps its look at any window size.
constexpr float kPanelWidth = 0.74f, kPanelHeight = 0.36f;
constexpr float kTitleText = 0.065f;
constexpr float kButtonWidth = 0.27f, kButtonHeight = 0.11f, kButtonGap = 0.06f;
constexpr float kCaptionText = 0.05f;
constexpr float kRing = 0.012f;  // the focus ring's width

const eng::Color3B kTitleColour{40, 40, 40};
const eng::Color3B kQuitColour{196, 48, 48};
const eng::Color3B kStayColour{36, 138, 70};
const eng::Color3B kRingColour{255, 200, 0};

// Three quarters of each channel, the look of a held button: 196, 48, 48 becomes 147, 36, 36. The
// product is computed as int, so 255 * 3 does not overflow.
eng::Color3B darker(eng::Color3B c) {
    return {static_cast<uint8_t>(c.r * 3 / 4), static_cast<uint8_t>(c.g * 3 / 4),
            static_cast<uint8_t>(c.b * 3 / 4)};
}

// A rectangle that has not been placed yet has no width and takes no hit, not even at its own
// origin.
bool inside(const eng::Rect& r, eng::Vec2 p) { return r.size.width > 0 && r.containsPoint(p); }

}  // namespace

void ExitDialog::open() {
    open_ = true;
    focus_ = Choice::Stay;
    pressed_ = Choice::None;
    stale_ = true;
}

void ExitDialog::close() {
    open_ = false;
    pressed_ = Choice::None;
    stale_ = true;
}

ExitDialog::Choice ExitDialog::key(Key k) {
    if (!open_) return Choice::None;
    // Left and right mean the sides on the screen, so they follow the same swap as the rectangles
    // in place().
    const Choice left = rightToLeft_ ? Choice::Stay : Choice::Quit;
    const Choice right = rightToLeft_ ? Choice::Quit : Choice::Stay;
    const Choice before = focus_;
    switch (k) {
        case Key::Left:
            focus_ = left;
            break;
        case Key::Right:
            focus_ = right;
            break;
        case Key::Tab:
            focus_ = focus_ == Choice::Quit ? Choice::Stay : Choice::Quit;
            break;
        case Key::Choose:
            return focus_;
        case Key::Cancel:
            return Choice::Stay;
    }
    // Left while the left button already has the focus changes nothing and causes no redraw.
    if (focus_ != before) stale_ = true;
    return Choice::None;
}

ExitDialog::Choice ExitDialog::at(eng::Vec2 p) const {
    if (inside(quitRect_, p)) return Choice::Quit;
    if (inside(stayRect_, p)) return Choice::Stay;
    return Choice::None;
}

void ExitDialog::pointerDown(eng::Vec2 p) {
    if (!open_) return;
    // A press beside the buttons leaves pressed_ at None, so the release that follows chooses
    // nothing, wherever it lands.
    pressed_ = at(p);
    if (pressed_ == Choice::None) return;
    focus_ = pressed_;
    stale_ = true;
}

ExitDialog::Choice ExitDialog::pointerUp(eng::Vec2 p) {
    if (!open_ || pressed_ == Choice::None) return Choice::None;
    // Press and release must meet on the same button: pressing Quit and letting go over Stay or
    // the panel gives None, which lets the player back out.
    const Choice chosen = at(p) == pressed_ ? pressed_ : Choice::None;
    pressed_ = Choice::None;
    stale_ = true;
    return chosen;
}

void ExitDialog::pointerMove(eng::Vec2 p) {
    const Choice over = open_ ? at(p) : Choice::None;
    if (over == Choice::None || over == focus_) return;
    focus_ = over;
    stale_ = true;
}

eng::Rect ExitDialog::buttonRect(Choice which) const {
    return which == Choice::Quit ? quitRect_ : which == Choice::Stay ? stayRect_ : eng::Rect();
}

void ExitDialog::place(const eng::Rect& game, bool rightToLeft) {
    // Calling this again with the same layout costs nothing and leaves stale_ alone. The width
    // test makes the first call go through even if its arguments equal the initial members.
    if (game.origin == game_.origin && game.size == game_.size && rightToLeft == rightToLeft_ &&
        quitRect_.size.width > 0)
        return;
    game_ = game;
    rightToLeft_ = rightToLeft;
    const float w = game_.size.width;
    const float cx = game_.minX() + w / 2, cy = game_.minY() + game_.size.height / 2;
    // Heights are taken from the game's width too. For a game 1000 wide and 1600 high at the
    // origin, the panel is 740 by 360 at (130, 620), and the buttons are 270 by 110 at x 200 and
    // 530, y 673.
    panel_ = {cx - kPanelWidth * w / 2, cy - kPanelHeight * w / 2, kPanelWidth * w,
              kPanelHeight * w};
    const float bw = kButtonWidth * w, bh = kButtonHeight * w, gap = kButtonGap * w;
    const float by = panel_.minY() + panel_.size.height * 0.3f - bh / 2;
    const eng::Rect left(cx - gap / 2 - bw, by, bw, bh), right(cx + gap / 2, by, bw, bh);
    quitRect_ = rightToLeft_ ? right : left;
    stayRect_ = rightToLeft_ ? left : right;
    stale_ = true;
}

void ExitDialog::addTo(eng::Node& root) {
    // Cleared even when closed: an overlay rebuilt without the dialog is up to date as well.
    stale_ = false;
    if (!open_) return;
    const float w = game_.size.width;
    addBox(&root, game_, eng::colors::kWhite, kShade);
    addBox(&root, panel_, eng::colors::kWhite);
    addText(&root, LanguageManager::getString(textkey::kQuitTitle), kTitleText * w,
            panel_.size.width * 0.9f, panel_.minX() + panel_.size.width / 2,
            panel_.maxY() - panel_.size.height * 0.3f, kTitleColour);
    struct Button {
        Choice choice;
        const eng::Rect& rect;
        const char* key;
        eng::Color3B colour;
    };
    const Button buttons[] = {{Choice::Quit, quitRect_, textkey::kQuit, kQuitColour},
                              {Choice::Stay, stayRect_, textkey::kStay, kStayColour}};
    for (const Button& b : buttons) {
        const eng::Rect& r = b.rect;
        // The ring is a larger box added before its button, so that the button covers its middle
        // and only the rim shows.
        if (b.choice == focus_) {
            const float ring = kRing * w;
            addBox(&root,
                   {r.minX() - ring, r.minY() - ring, r.size.width + 2 * ring,
                    r.size.height + 2 * ring},
                   kRingColour);
        }
        eng::Color3B colour = b.colour;
        if (b.choice == pressed_) colour = darker(colour);
        addBox(&root, r, colour);
        addText(&root, LanguageManager::getString(b.key), kCaptionText * w, r.size.width * 0.85f,
                r.minX() + r.size.width / 2, r.minY() + r.size.height / 2, eng::colors::kWhite);
    }
}
