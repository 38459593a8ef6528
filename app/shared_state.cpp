/*
 * Defines the variables with their start values, which the reset repeats by hand.
 */
#include "app/shared_state.h"

bool is_music_on = true;
bool is_Classic_bg_selected = false;
int Bg_image_selected = 0;
int class_id = 0;

void resetSharedState() {
    is_music_on = true;
    is_Classic_bg_selected = false;
    Bg_image_selected = 0;
    class_id = 0;
}
