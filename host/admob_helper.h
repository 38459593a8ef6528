// The bridge to the host activity: static, fire-and-forget calls of the host's static
// methods by name and JNI signature. A method the host lacks turns the call into a no-op
// (the JNI glue logs its own line); nothing is ever reported back to the caller.
#pragma once

/// JNI class path of the host activity ("package/path/ClassName"); read by every call.
extern const char* AppActivityClassName;

class AdmobHelper {
public:
    AdmobHelper() = delete;

    static void showAdFullScreen();  ///< "showFullAd" ()V
    static void showVideo();         ///< "displayVideoAds" ()V
    static void shareApp();          ///< "shareApp" ()V
    static void rateUs();            ///< "rateUs" ()V
    static void moreGames();         ///< "moreGames" ()V
    static void exitDialog();        ///< "extiDialog" ()V
    static void showLeaderboards();  ///< "displayLeaderBored" ()V
    static void ShareFb();           ///< "shareFb" ()V
    static void shareTwitter();      ///< "shareTwitter" ()V
    /// "submitScore" (I)V: the score as a 32-bit int.
    static void Submit_Score(int score);
    /// "Submit_Score" (J)V: the score widened to a 64-bit signed value.
    static void submitScore(long score);
    /// "getClassName" (I)V: the number of the mode being started (1 Classic, 2 Arcade,
    /// 3 Time, 4 Alert, 5 Classic picture).
    static void set_level(int mode);
    static void game1_link();  ///< "game1_link" ()V
    static void game2_link();  ///< "game2_link" ()V
    static void game3_link();  ///< "game3_link" ()V
    static void game4_link();  ///< "game4_link" ()V
};
