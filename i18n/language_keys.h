// Every key the game looks up in the language tables: its English wording, letter for
// letter ("\n" is a line feed inside the key). Each language file holds all of them.
#pragma once

inline constexpr const char* kLanguageKeys[] = {
    "MORE \n APPS",
    "Video Ads",
    "Classic",
    "Arcade",
    "Time",
    "Alert",
    "Classic Pic",
    "Time Pic",
    "Start",
    "Tap On The Black Tiles \n As Fast As You Can",
    "How many black tiles can \n you tap in 10 seconds",
    "Don't let any black \n tile left untapped",
    "Do Not Touch White Tile",
    "Do Not Touch Image",
    "Level Complete",
    "Time Over",
    "YOUR SCORE",
    "BEST SCORE",
    // The desktop host's own texts: its notices ("#" stands for a number) and exit dialog.
    "Full-screen advert",
    "Video advert",
    "Share sheet",
    "Rating page",
    "More games",
    "Leaderboard",
    "Facebook share",
    "Twitter share",
    "Score # posted",
    "Game link #",
    "Quit Quaverly?",
    "Quit",
    "Stay",
};
