// Every key the game looks up in the language tables: its English wording, letter for
// letter ("\n" is a line feed inside the key). Each language file holds all of them. The
// screens name a key only through these constants; a new key goes here and in kLanguageKeys.
#pragma once

namespace textkey {
// Title and mode selection.
inline constexpr const char* kMoreApps = "MORE \n APPS";
inline constexpr const char* kVideoAds = "Video Ads";
inline constexpr const char* kClassic = "Classic";
inline constexpr const char* kArcade = "Arcade";
inline constexpr const char* kTime = "Time";
inline constexpr const char* kAlert = "Alert";
inline constexpr const char* kClassicPic = "Classic Pic";
inline constexpr const char* kTimePic = "Time Pic";
// The board.
inline constexpr const char* kStart = "Start";
inline constexpr const char* kClassicIntro = "Tap On The Black Tiles \n As Fast As You Can";
inline constexpr const char* kTimeIntro = "How many black tiles can \n you tap in 10 seconds";
inline constexpr const char* kArcadeIntro = "Don't let any black \n tile left untapped";
inline constexpr const char* kWhiteTileTapped = "Do Not Touch White Tile";
inline constexpr const char* kPictureTapped = "Do Not Touch Image";
inline constexpr const char* kLevelComplete = "Level Complete";
inline constexpr const char* kTimeOver = "Time Over";
// The result popup.
inline constexpr const char* kYourScore = "YOUR SCORE";
inline constexpr const char* kBestScore = "BEST SCORE";
// The desktop host's own texts: its notices ("#" stands for a number) and exit dialog.
inline constexpr const char* kFullScreenAdvert = "Full-screen advert";
inline constexpr const char* kVideoAdvert = "Video advert";
inline constexpr const char* kShareSheet = "Share sheet";
inline constexpr const char* kRatingPage = "Rating page";
inline constexpr const char* kMoreGames = "More games";
inline constexpr const char* kLeaderboard = "Leaderboard";
inline constexpr const char* kFacebookShare = "Facebook share";
inline constexpr const char* kTwitterShare = "Twitter share";
inline constexpr const char* kScorePosted = "Score # posted";
inline constexpr const char* kGameLink = "Game link #";
inline constexpr const char* kQuitTitle = "Quit Quaverly?";
inline constexpr const char* kQuit = "Quit";
inline constexpr const char* kStay = "Stay";
// The card over a game that was left and came back.
inline constexpr const char* kPaused = "Paused";
// Where a share went: the clipboard, or the page's share sheet.
inline constexpr const char* kCopied = "Copied to the clipboard";
inline constexpr const char* kShared = "Shared";
}  // namespace textkey

/// All of the keys, for the checks that visit every one (the language-file test, the fuzzer).
inline constexpr const char* kLanguageKeys[] = {
    textkey::kMoreApps,
    textkey::kVideoAds,
    textkey::kClassic,
    textkey::kArcade,
    textkey::kTime,
    textkey::kAlert,
    textkey::kClassicPic,
    textkey::kTimePic,
    textkey::kStart,
    textkey::kClassicIntro,
    textkey::kTimeIntro,
    textkey::kArcadeIntro,
    textkey::kWhiteTileTapped,
    textkey::kPictureTapped,
    textkey::kLevelComplete,
    textkey::kTimeOver,
    textkey::kYourScore,
    textkey::kBestScore,
    textkey::kFullScreenAdvert,
    textkey::kVideoAdvert,
    textkey::kShareSheet,
    textkey::kRatingPage,
    textkey::kMoreGames,
    textkey::kLeaderboard,
    textkey::kFacebookShare,
    textkey::kTwitterShare,
    textkey::kScorePosted,
    textkey::kGameLink,
    textkey::kQuitTitle,
    textkey::kQuit,
    textkey::kStay,
    textkey::kPaused,
    textkey::kCopied,
    textkey::kShared,
};
