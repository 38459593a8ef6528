package com.quaverly.test;

// A host activity offering every static method the game calls. Each method records what it
// received so that the native test can read it back through JNI.
public final class RecordingActivity {
    /** Every call, oldest first, as "name(args)" with ';' after each. */
    public static String calls = "";
    public static int lastInt = -1;
    public static long lastLong = -1;

    private static void record(String call) {
        calls = calls + call + ";";
    }

    public static void reset() {
        calls = "";
        lastInt = -1;
        lastLong = -1;
    }

    public static void showFullAd() { record("showFullAd()"); }
    public static void displayVideoAds() { record("displayVideoAds()"); }
    public static void shareApp() { record("shareApp()"); }
    public static void rateUs() { record("rateUs()"); }
    public static void moreGames() { record("moreGames()"); }
    public static void extiDialog() { record("extiDialog()"); }
    public static void displayLeaderBored() { record("displayLeaderBored()"); }
    public static void shareFb() { record("shareFb()"); }
    public static void shareTwitter() { record("shareTwitter()"); }

    public static void submitScore(int score) {
        lastInt = score;
        record("submitScore(int " + score + ")");
    }

    public static void Submit_Score(long score) {
        lastLong = score;
        record("Submit_Score(long " + score + ")");
    }

    public static void getClassName(int mode) {
        lastInt = mode;
        record("getClassName(int " + mode + ")");
    }

    public static void game1_link() { record("game1_link()"); }
    public static void game2_link() { record("game2_link()"); }
    public static void game3_link() { record("game3_link()"); }
    public static void game4_link() { record("game4_link()"); }
}
