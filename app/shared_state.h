// The process-wide variables that carry state from one screen to the next, and the stored
// keys of the settings store. Nothing here is stored; every process starts from these values.
#pragma once

/// The sound switch: true means music and effects audible. Toggled by the main screen.
extern bool is_music_on;
/// Which way the picture selection screen leads: true to the Classic picture mode.
extern bool is_Classic_bg_selected;
/// The picture (1 to 4) that the Classic picture mode draws behind its tiles.
extern int Bg_image_selected;
/// The mode number handed to the host with AdmobHelper::set_level.
extern int class_id;

/// Resets the four variables to their start-of-process values (for tests).
void resetSharedState();

namespace keys {
constexpr const char* kFirstLaunch = "temp";
constexpr const char* kClassicBest = "best_score";
constexpr const char* kClassicPictureBest = "Classic_BG_best_score";
constexpr const char* kArcadeBest = "Arcade_best_score";
constexpr const char* kTimeBest = "Time_best_score";
constexpr const char* kAlertBest = "Alert_best_score";
constexpr const char* kAlertUnlock = "chack_lock_level";
/// "chack_lock_level" holds this once the rate button has been tapped.
constexpr int kAlertUnlocked = 2;
}  // namespace keys
