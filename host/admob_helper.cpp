/*
 * Turns plain C++ calls into calls of static methods on the host activity through JNI. Each public
 * operation pairs one constant HostMethod row with callHost, which looks the method up, passes at
 * most one number, releases the class reference and clears any exception. A trace entry and, where
 * the row has one, a log line follow even when the method was not found. The only changeable state
 * here is the class path, read again on each call.
 */
#include "host/admob_helper.h"

#include <vector>

#include "engine/jni_glue.h"
#include "engine/log.h"
#include "engine/trace.h"

// The built-in desktop host copies this path when it is installed, so a later change makes its
// lookups fail until it is installed again.
const char* AppActivityClassName = "com/quaverly/game/AppActivity";

namespace {

// Must agree with the parameter in the row's signature: JNI's variadic call cannot check the type
// it is given.
enum class Arg { None, Int, Long };

// One host method: its name and signature as the host activity spells them, how the
// argument travels, and the line the operation leaves in the log (nullptr for none).
struct HostMethod {
    // Matched letter for letter, so unusual spellings such as "extiDialog" must stay as the host
    // has them; a change on one side alone ends in a method not found.
    const char* name;
    const char* signature;
    Arg arg;
    const char* logLine;
};

constexpr HostMethod kFullAd{"showFullAd", "()V", Arg::None, "Android full screen called"};
constexpr HostMethod kVideo{"displayVideoAds", "()V", Arg::None, "showVideo"};
constexpr HostMethod kShareApp{"shareApp", "()V", Arg::None, nullptr};
constexpr HostMethod kRateUs{"rateUs", "()V", Arg::None, nullptr};
constexpr HostMethod kMoreGames{"moreGames", "()V", Arg::None, nullptr};
constexpr HostMethod kExitDialog{"extiDialog", "()V", Arg::None, nullptr};
constexpr HostMethod kLeaderboards{"displayLeaderBored", "()V", Arg::None,
                                   "showLeaderBoard leaderboard"};
constexpr HostMethod kShareFb{"shareFb", "()V", Arg::None, "ShareFb"};
constexpr HostMethod kShareTwitter{"shareTwitter", "()V", Arg::None, "shareTwitter"};
// The two score rows cross over: the C++ Submit_Score(int) calls the host's "submitScore", while
// submitScore(long) calls the host's "Submit_Score". Swapping them would change both the method
// reached and the width of the argument.
constexpr HostMethod kScoreInt{"submitScore", "(I)V", Arg::Int, "SubmitScore Method Call"};
constexpr HostMethod kScoreLong{"Submit_Score", "(J)V", Arg::Long, "Submit_Score leaderboard"};
constexpr HostMethod kSetLevel{"getClassName", "(I)V", Arg::Int, nullptr};
constexpr HostMethod kGameLinks[4] = {
    {"game1_link", "()V", Arg::None, nullptr},
    {"game2_link", "()V", Arg::None, nullptr},
    {"game3_link", "()V", Arg::None, nullptr},
    {"game4_link", "()V", Arg::None, nullptr},
};

// Looks the method up afresh on every call (the host may change between calls), calls it
// when found and gives the class reference back. Exceptions thrown by the host are cleared
// here so none is left pending for the next JNI call.
void callHost(const HostMethod& m, long long value = 0) {
    const char* cls = AppActivityClassName ? AppActivityClassName : "";
    eng::JniMethodInfo info;
    const bool found = eng::JniHelper::getStaticMethodInfo(info, cls, m.name, m.signature);
    if (found) {
        switch (m.arg) {
            case Arg::None:
                info.env->CallStaticVoidMethod(info.classID, info.methodID);
                break;
            case Arg::Int:
                // The cast is needed because a variadic call passes the type it is given; a long
                // long where the host reads a jint would not match the signature.
                info.env->CallStaticVoidMethod(info.classID, info.methodID,
                                               static_cast<jint>(value));
                break;
            case Arg::Long:
                info.env->CallStaticVoidMethod(info.classID, info.methodID,
                                               static_cast<jlong>(value));
                break;
        }
        // Without this, local references could pile up in a long stretch of native code. JNI
        // allows DeleteLocalRef while an exception is pending, so it can come before the clearing.
        // A failed lookup skips both steps.
        info.env->DeleteLocalRef(info.classID);
        eng::JniHelper::clearException(info.env, m.name);
    }
    // The trace holds numbers as doubles, which are exact for whole numbers up to 2 to the power
    // 53. The host has already received the integer itself.
    std::vector<double> args;
    if (m.arg != Arg::None) args.push_back(static_cast<double>(value));
    eng::trace("host", {{"class", std::string(cls)},
                        {"method", std::string(m.name)},
                        {"signature", std::string(m.signature)},
                        {"args", std::move(args)},
                        {"found", found}});
    if (m.logLine) eng::log("%s", m.logLine);
}

}  // namespace

void AdmobHelper::showAdFullScreen() { callHost(kFullAd); }
void AdmobHelper::showVideo() { callHost(kVideo); }
void AdmobHelper::shareApp() { callHost(kShareApp); }
void AdmobHelper::rateUs() { callHost(kRateUs); }
void AdmobHelper::moreGames() { callHost(kMoreGames); }
void AdmobHelper::exitDialog() { callHost(kExitDialog); }
void AdmobHelper::showLeaderboards() { callHost(kLeaderboards); }
void AdmobHelper::ShareFb() { callHost(kShareFb); }
void AdmobHelper::shareTwitter() { callHost(kShareTwitter); }
void AdmobHelper::Submit_Score(int score) { callHost(kScoreInt, score); }
void AdmobHelper::submitScore(long score) { callHost(kScoreLong, score); }
void AdmobHelper::set_level(int mode) { callHost(kSetLevel, mode); }
void AdmobHelper::game1_link() { callHost(kGameLinks[0]); }
void AdmobHelper::game2_link() { callHost(kGameLinks[1]); }
void AdmobHelper::game3_link() { callHost(kGameLinks[2]); }
void AdmobHelper::game4_link() { callHost(kGameLinks[3]); }
