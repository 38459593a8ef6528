/*
 * Keeps a shown flag, a placed rectangle and a stale flag; show, hide and place mark the card
 * stale, and addTo draws it and clears the mark.
 */
#include "host/pause_card.h"

#include "host/overlay_parts.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

// Parts of the game's width, as the exit dialog's, so the card keeps its look at any size.
constexpr float kPanelWidth = 0.62f, kPanelHeight = 0.2f;
constexpr float kTitleText = 0.085f;
const eng::Color3B kPanelColour{24, 24, 30};
const eng::Color3B kTitleColour{255, 214, 0};

}  // namespace

void PauseCard::show() {
    // Showing a card already shown changes nothing on screen, so it asks for no redraw.
    if (!shown_) stale_ = true;
    shown_ = true;
}

void PauseCard::hide() {
    if (shown_) stale_ = true;
    shown_ = false;
}

void PauseCard::place(const eng::Rect& game) {
    game_ = game;
    const float w = game_.size.width;
    const float cx = game_.minX() + w / 2, cy = game_.minY() + game_.size.height / 2;
    // Both sides follow the game's width: at 1000 pixels the panel is 620 by 200, centred.
    panel_ = {cx - kPanelWidth * w / 2, cy - kPanelHeight * w / 2, kPanelWidth * w,
              kPanelHeight * w};
    stale_ = true;
}

void PauseCard::addTo(eng::Node& root) {
    // Cleared even when hidden, since an overlay without the card is then up to date.
    stale_ = false;
    if (!shown_) return;
    overlay::addBox(&root, game_, eng::colors::kWhite, overlay::kShade);
    overlay::addBox(&root, panel_, kPanelColour);
    overlay::addText(&root, LanguageManager::getString(textkey::kPaused),
                     kTitleText * game_.size.width, panel_.size.width * 0.85f,
                     panel_.minX() + panel_.size.width / 2, panel_.minY() + panel_.size.height / 2,
                     kTitleColour);
}
