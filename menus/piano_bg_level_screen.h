// The picture selection screen: four pictures fly in over a checkerboard. With
// is_Classic_bg_selected a picture starts the Classic picture mode over it; otherwise it
// opens one of the host's four game links and the screen stays.
#pragma once

#include <memory>

#include "engine/scene.h"
#include "engine/sprite.h"

class Piano_BG_level_screen : public eng::Layer {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_BG_level_screen";
    /// A new scene holding a freshly built picture screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    ~Piano_BG_level_screen() override;
    bool init() override;
    /// Back button first, then pictures 1..4 where they are now; claims every touch.
    bool onTouchBegan(eng::Touch& touch) override;
    void onTouchMoved(eng::Touch& touch) override;
    void onTouchEnded(eng::Touch& touch) override;
    /// Back key: to the mode selection screen, without sound.
    void onKeyReleased(eng::KeyCode code) override;

    /// Switches input on again.
    void set_keypad_enable(float dt);

    // Numbered 1..4 and 1..12 as the player reads them; slot 0 unused.
    eng::Sprite* picture[5] = {};
    eng::Sprite* deco_tile[13] = {};
    eng::Sprite* back_button = nullptr;
};
