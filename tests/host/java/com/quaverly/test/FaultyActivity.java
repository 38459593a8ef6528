package com.quaverly.test;

// A host activity that gets the contract wrong in the ways a real one might: methods left
// out, names spelt the "proper" way, a wrong signature, an instance method, one that throws.
public final class FaultyActivity {
    public static String calls = "";

    private static void record(String call) {
        calls = calls + call + ";";
    }

    public static void reset() { calls = ""; }

    // No showFullAd at all.
    public static void exitDialog() { record("exitDialog()"); }
    public static void displayLeaderBoard() { record("displayLeaderBoard()"); }
    public static void submitScore(long score) { record("submitScore(long " + score + ")"); }
    public void rateUs() { record("rateUs()"); }

    public static void shareFb() {
        record("shareFb()");
        throw new IllegalStateException("no sharing app");
    }

    public static void shareApp() { record("shareApp()"); }
}
