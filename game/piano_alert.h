// Alert: Arcade over a white backdrop, with red decoy tiles that lose like white ones.
#pragma once

#include <memory>

#include "engine/scene.h"
#include "engine/sprite.h"
#include "game/piano_arcade.h"

class Piano_Alert : public Piano_Arcade {
public:
    /// The layer's name: the screen as the automation tree and its state name it.
    static constexpr const char* kName = "Piano_Alert";
    /// A new scene holding a freshly built Alert screen (nullptr if the build failed).
    static std::unique_ptr<eng::Scene> createScene();

    Piano_Alert() : Piano_Arcade(ModeId::Alert) {}

    /// The white background behind the board.
    eng::Sprite* board_backdrop = nullptr;

protected:
    void addUnderlay() override;
    /// In about half of the rows whose black tile is not leftmost, the leftmost turns red.
    void beforeBlack(int first, unsigned column) override;
};
