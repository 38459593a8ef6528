// The rate prompt over the mode selection screen: a full-screen backdrop that takes every
// touch, a rate button that stores the Alert unlock, and a cancel button. It is a layer
// added as a child (z-order 500), never a scene of its own; hiding moves its parts away.
#pragma once

#include <memory>

#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"

class Rate_Us_Popup_screen : public eng::Layer {
public:
    /// The layer's name, as the automation tree shows it.
    static constexpr const char* kName = "Rate_Us_Popup_screen";
    ~Rate_Us_Popup_screen() override;
    /// Built through eng::createLayer<Rate_Us_Popup_screen>(); names itself after its class.
    bool init() override;
    /// Claims the touch and does nothing else.
    bool onTouchBegan(eng::Touch& touch) override;
    void onTouchMoved(eng::Touch& touch) override;
    void onTouchEnded(eng::Touch& touch) override;
    /// Back key while shown: to the main screen. A hidden prompt answers no key.
    void onKeyReleased(eng::KeyCode code) override;

    /// Click sound, rating page, stores the unlock (then flushes), hides the prompt.
    void rate_TouchMethod(eng::Node* sender);
    /// Click sound and hide; nothing is stored.
    void cancel_TouchMethod(eng::Node* sender);

    /// Moves every visible part to (2000, 2000); the layer stays attached.
    void hide();
    bool isShown() const { return shown; }

    float sx = 0;
    float sy = 0;
    eng::ImageButton* backdrop_item = nullptr;
    eng::Menu* backdrop_menu = nullptr;
    eng::ImageButton* rate_button = nullptr;
    eng::Menu* rate_menu = nullptr;
    eng::ImageButton* cancel_button = nullptr;
    eng::Menu* cancel_menu = nullptr;
    eng::Sprite* panel = nullptr;
    eng::Label* unlock_label = nullptr;
    eng::Label* rate_label = nullptr;

private:
    bool shown = true;
};
