// The mode selection screen: six two-tile buttons (Classic, Arcade, Time, Alert, Classic Pic,
// Time Pic), the Alert padlock and the rate prompt that lifts it, and a back button.
#pragma once

#include <memory>

#include "engine/label.h"
#include "engine/scene.h"
#include "engine/sprite.h"

class Rate_Us_Popup_screen;

class Main_LevelScreen : public eng::Layer {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Main_LevelScreen";
    /// A new scene holding a freshly built mode selection screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    ~Main_LevelScreen() override;
    bool init() override;
    /// Claims the touch; buttons act on touch-up.
    bool onTouchBegan(eng::Touch& touch) override;
    void onTouchMoved(eng::Touch& touch) override;
    /// Tests the back button, then the six buttons in order; acts for the first hit only.
    void onTouchEnded(eng::Touch& touch) override;
    /// Back key: to the main screen, without sound; left to a rate prompt shown over it.
    void onKeyReleased(eng::KeyCode code) override;

    /// Runs every frame until the stored unlock appears, then moves the padlock away.
    void lockopen(float dt);

    // Numbered 1..12 as the player reads them (left to right, top row first); slot 0 unused.
    // Tiles 2k-1 and 2k form button k.
    eng::Sprite* deco_tile[13] = {};
    eng::Sprite* lock_sprite = nullptr;
    eng::Label* classic_caption = nullptr;
    eng::Label* arcade_caption = nullptr;
    eng::Label* time_caption = nullptr;
    eng::Label* alert_caption = nullptr;
    eng::Label* classic_pic_caption = nullptr;
    eng::Label* time_pic_caption = nullptr;
    eng::Sprite* back_button = nullptr;

private:
    void startMode(int button);

    /// The latest rate prompt, a child of this layer; older ones are hidden beneath it.
    Rate_Us_Popup_screen* prompt = nullptr;
};
