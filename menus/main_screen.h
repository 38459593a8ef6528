// The title screen: a red and black checkerboard under pulsing buttons that hand their
// requests to the host, the sound switch, and the play button to the mode selection screen.
#pragma once

#include <memory>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"

class MainScreen : public eng::Layer {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "MainScreen";
    /// A new scene holding a freshly built main screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    ~MainScreen() override;
    bool init() override;
    /// Hit-tests the six sprite buttons in their fixed order; claims every touch.
    bool onTouchBegan(eng::Touch& touch) override;
    void onTouchMoved(eng::Touch& touch) override;
    void onTouchEnded(eng::Touch& touch) override;
    /// Back key: the host's exit dialog decides whether the app closes.
    void onKeyReleased(eng::KeyCode code) override;

    /// Sound switch tap: flips is_music_on and the volumes; never pauses or resumes music.
    void func_sound_Action(eng::Node* sender);
    /// Asks the host for its more-games display.
    void more_games(float dt);
    /// Both switch input on again.
    void set_keypad_enable(float dt);
    void set_touch_enable(float dt);

    // Numbered 1..12 as the player reads them (left to right, top row first); slot 0 unused.
    eng::Sprite* deco_tile[13] = {};
    eng::Sprite* share_button = nullptr;
    eng::Sprite* more_button = nullptr;
    eng::Sprite* rate_button = nullptr;
    eng::Sprite* video_button = nullptr;
    eng::Sprite* leaderboard_button = nullptr;
    eng::Sprite* play_button = nullptr;
    eng::Label* more_caption = nullptr;
    eng::Label* video_caption = nullptr;
    eng::ImageButton* sound_item = nullptr;
    eng::Menu* sound_menu = nullptr;
};
