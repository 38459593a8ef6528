// The five ways to play, by name: all that the menus need to know of a mode to start it
// (nav::gameScreen). What tunes each one is its row of mode_rules.h.
#pragma once

enum class ModeId { Classic, ClassicPicture, Arcade, Alert, Time };
