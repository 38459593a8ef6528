// Every key the game looks up in the language tables: its English wording, letter for
// letter ("\n" is a line feed inside the key). Each language file holds all of them. The
// screens name a key only through the constants below; a new key is one line of the list.
#pragma once

#include <cstddef>

// The one list of keys: X(constant, key). The named constants and kLanguageKeys are both
// made from it.
#define QUAVERLY_TEXT_KEYS(X)                                                                  \
    /* Title and mode selection. */                                                            \
    X(kMoreApps, "MORE \n APPS")                                                               \
    X(kVideoAds, "Video Ads")                                                                  \
    X(kClassic, "Classic")                                                                     \
    X(kArcade, "Arcade")                                                                       \
    X(kTime, "Time")                                                                           \
    X(kAlert, "Alert")                                                                         \
    X(kClassicPic, "Classic Pic")                                                              \
    X(kTimePic, "Time Pic")                                                                    \
    /* The board. */                                                                           \
    X(kStart, "Start")                                                                         \
    X(kClassicIntro, "Tap On The Black Tiles \n As Fast As You Can")                           \
    X(kTimeIntro, "How many black tiles can \n you tap in 10 seconds")                         \
    X(kArcadeIntro, "Don't let any black \n tile left untapped")                               \
    X(kWhiteTileTapped, "Do Not Touch White Tile")                                             \
    X(kPictureTapped, "Do Not Touch Image")                                                    \
    X(kLevelComplete, "Level Complete")                                                        \
    X(kTimeOver, "Time Over")                                                                  \
    /* The result popup. */                                                                    \
    X(kYourScore, "YOUR SCORE")                                                                \
    X(kBestScore, "BEST SCORE")                                                                \
    /* The desktop host's own texts: its notices ("#" stands for a number) and exit dialog. */ \
    X(kFullScreenAdvert, "Full-screen advert")                                                 \
    X(kVideoAdvert, "Video advert")                                                            \
    X(kShareSheet, "Share sheet")                                                              \
    X(kRatingPage, "Rating page")                                                              \
    X(kMoreGames, "More games")                                                                \
    X(kLeaderboard, "Leaderboard")                                                             \
    X(kFacebookShare, "Facebook share")                                                        \
    X(kTwitterShare, "Twitter share")                                                          \
    X(kScorePosted, "Score # posted")                                                          \
    X(kGameLink, "Game link #")                                                                \
    X(kQuitTitle, "Quit Quaverly?")                                                            \
    X(kQuit, "Quit")                                                                           \
    X(kStay, "Stay")                                                                           \
    /* The card over a game that was left and came back. */                                    \
    X(kPaused, "Paused")                                                                       \
    /* The page's word on the saved scores. */                                                 \
    X(kScoresNotRead, "Saved scores could not be read: nothing is saved this visit")           \
    X(kScoresNotKept, "This browser keeps no scores: nothing is saved this visit")             \
    X(kScoresNotSaved, "Scores could not be saved: trying again")                              \
    /* Where a share went: the clipboard, or the page's share sheet. */                        \
    X(kCopied, "Copied to the clipboard")                                                      \
    X(kShared, "Shared")                                                                       \
    /* The computer's own leaderboard, for a mode that has none yet. */                        \
    X(kNoScoresYet, "No scores yet")

namespace textkey {
#define QUAVERLY_TEXT_KEY_CONSTANT(name, key) inline constexpr const char* name = key;
QUAVERLY_TEXT_KEYS(QUAVERLY_TEXT_KEY_CONSTANT)
#undef QUAVERLY_TEXT_KEY_CONSTANT
}  // namespace textkey

/// All of the keys, for the checks that visit every one (the language-file test, the fuzzer).
inline constexpr const char* kLanguageKeys[] = {
#define QUAVERLY_TEXT_KEY_ENTRY(name, key) textkey::name,
    QUAVERLY_TEXT_KEYS(QUAVERLY_TEXT_KEY_ENTRY)
#undef QUAVERLY_TEXT_KEY_ENTRY
};

namespace textkey::detail {
constexpr bool sameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool everyKeyOnce() {
    const std::size_t n = sizeof kLanguageKeys / sizeof kLanguageKeys[0];
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (sameText(kLanguageKeys[i], kLanguageKeys[j])) return false;
    return true;
}
}  // namespace textkey::detail
// A line copied from another and not reworded would name the other line's text.
static_assert(textkey::detail::everyKeyOnce(), "no two constants name the same key");
