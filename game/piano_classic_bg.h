// Classic played over a chosen picture: only the black tiles show, and a tap on the picture
// loses. Its best time is kept apart from Classic's.
#pragma once

#include <memory>

#include "engine/scene.h"
#include "engine/sprite.h"
#include "game/piano_classic.h"

class Piano_Classic_BG : public Piano_Classic {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_Classic_BG";
    /// A new scene holding a freshly built picture game over Bg_image_selected.
    static std::unique_ptr<eng::Scene> createScene();

    Piano_Classic_BG() : Piano_Classic(ModeId::ClassicPicture) {}

    /// "Piano_bg_<Bg_image_selected>.png", under the tiles.
    eng::Sprite* background_picture = nullptr;

protected:
    void addUnderlay() override;
};
