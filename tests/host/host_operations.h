// Every bridge operation beside the host method it must reach, for table-driven tests.
#pragma once

#include <vector>

#include "host/admob_helper.h"

// Lists AdmobHelper operations with the host method, signature, arguments and log line that each
// must produce, so that tests can run one loop over them. The lambdas capture nothing, which lets
// them convert to the plain function pointer in call. Row order is part of the contract, because
// the Java bridge test walks its own list beside this one by index.
struct HostOperation {
    const char* op;      // the AdmobHelper operation, for messages
    void (*call)();      // calls it (with 57 where it takes a number)
    const char* method;  // host method it must reach, letter for letter
    const char* signature;
    // Held as doubles like HostEvent's args, so the two compare directly. The score rows expect
    // {57} and the set_level row {3}.
    std::vector<double> args;
    const char* logLine;  // nullptr: the operation writes no line of its own
};

// Being inline with a function static, it gives all including test files one shared table, built
// on the first call and never changed.
inline const std::vector<HostOperation>& hostOperations() {
    static const std::vector<HostOperation> ops = {
        {"showAdFullScreen",
         [] { AdmobHelper::showAdFullScreen(); },
         "showFullAd",
         "()V",
         {},
         "Android full screen called"},
        {"showVideo", [] { AdmobHelper::showVideo(); }, "displayVideoAds", "()V", {}, "showVideo"},
        {"shareApp", [] { AdmobHelper::shareApp(); }, "shareApp", "()V", {}, nullptr},
        {"rateUs", [] { AdmobHelper::rateUs(); }, "rateUs", "()V", {}, nullptr},
        {"moreGames", [] { AdmobHelper::moreGames(); }, "moreGames", "()V", {}, nullptr},
        {"exitDialog", [] { AdmobHelper::exitDialog(); }, "extiDialog", "()V", {}, nullptr},
        {"showLeaderboards",
         [] { AdmobHelper::showLeaderboards(); },
         "displayLeaderBored",
         "()V",
         {},
         "showLeaderBoard leaderboard"},
        {"ShareFb", [] { AdmobHelper::ShareFb(); }, "shareFb", "()V", {}, "ShareFb"},
        {"shareTwitter",
         [] { AdmobHelper::shareTwitter(); },
         "shareTwitter",
         "()V",
         {},
         "shareTwitter"},
        {"Submit_Score",
         [] { AdmobHelper::Submit_Score(57); },
         "submitScore",
         "(I)V",
         {57},
         "SubmitScore Method Call"},
        {"submitScore",
         [] { AdmobHelper::submitScore(57); },
         "Submit_Score",
         "(J)V",
         {57},
         "Submit_Score leaderboard"},
        {"set_level", [] { AdmobHelper::set_level(3); }, "getClassName", "(I)V", {3}, nullptr},
        {"game1_link", [] { AdmobHelper::game1_link(); }, "game1_link", "()V", {}, nullptr},
        {"game2_link", [] { AdmobHelper::game2_link(); }, "game2_link", "()V", {}, nullptr},
        {"game3_link", [] { AdmobHelper::game3_link(); }, "game3_link", "()V", {}, nullptr},
        {"game4_link", [] { AdmobHelper::game4_link(); }, "game4_link", "()V", {}, nullptr},
    };
    return ops;
}
