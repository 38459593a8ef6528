#include "host/builtin_host.h"

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>

#include "engine/jni_glue.h"
#include "engine/log.h"
#include "host/admob_helper.h"
#include "host/local_leaderboard.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

enum class Arg { None, Int, Long };

// The host activity's static methods as the host spells them, each with what the desktop
// player is told in place of what a phone's host would show: a key of the language tables
// ("#" stands for the argument), or nullptr where a phone shows nothing (the mode is only
// recorded) or the window answers in its own way (the exit dialog).
// Kept apart from the bridge's own table on purpose: a misspelling on either side must show
// as a method not found.
struct BuiltinMethod {
    const char* name;
    const char* signature;
    Arg arg;
    const char* notice;
};

const BuiltinMethod kMethods[] = {
    {"showFullAd", "()V", Arg::None, textkey::kFullScreenAdvert},
    {"displayVideoAds", "()V", Arg::None, textkey::kVideoAdvert},
    {"shareApp", "()V", Arg::None, textkey::kShareSheet},
    {"rateUs", "()V", Arg::None, textkey::kRatingPage},
    {"moreGames", "()V", Arg::None, textkey::kMoreGames},
    {"extiDialog", "()V", Arg::None, nullptr},
    {"displayLeaderBored", "()V", Arg::None, textkey::kLeaderboard},
    {"shareFb", "()V", Arg::None, textkey::kFacebookShare},
    {"shareTwitter", "()V", Arg::None, textkey::kTwitterShare},
    {"submitScore", "(I)V", Arg::Int, textkey::kScorePosted},
    {"Submit_Score", "(J)V", Arg::Long, textkey::kScorePosted},
    {"getClassName", "(I)V", Arg::Int, nullptr},
    {"game1_link", "()V", Arg::None, textkey::kGameLink},
    {"game2_link", "()V", Arg::None, textkey::kGameLink},
    {"game3_link", "()V", Arg::None, textkey::kGameLink},
    {"game4_link", "()V", Arg::None, textkey::kGameLink},
};

// The notice in the player's language; the game links carry their number in the name.
std::string noticeFor(const BuiltinMethod& m, long long value) {
    std::string text = LanguageManager::getString(m.notice);
    if (m.arg == Arg::None && std::strncmp(m.name, "game", 4) == 0) value = m.name[4] - '0';
    const std::size_t at = text.find('#');
    if (at != std::string::npos) text.replace(at, 1, std::to_string(value));
    return text;
}

// A class reference handed out by FindClass; freed by DeleteLocalRef.
struct ClassRef {
    int unused = 0;
};

struct HostState {
    std::string classPath;  // the host's class, fixed when it is installed
    std::set<std::string> lacking;
    std::set<std::string> throwing;
    std::set<const void*> liveRefs;
    LocalRefCounts refs;
    std::vector<HostCall> calls;
    std::function<void(const std::string&)> noticeSink;
    std::function<void()> exitDialog;
    std::function<void(const std::string&)> share;
    std::function<void(int)> leaderboard;
    bool exceptionPending = false;
    long long mode = 0;       // as the last "getClassName" gave it
    long long scoreMode = 0;  // the mode of the last score submitted
    long long score = 0;
    bool scored = false;
    bool postedThisGame = false;  // a score came since the mode was last started
};

HostState& state() {
    static HostState s;
    return s;
}

// Stands for the pending Throwable; never a counted reference.
ClassRef g_throwable;

const BuiltinMethod* methodFromId(jmethodID id) {
    for (const BuiltinMethod& m : kMethods)
        if (reinterpret_cast<const void*>(&m) == reinterpret_cast<const void*>(id)) return &m;
    return nullptr;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
    HostState& s = state();
    if (!name || s.classPath != name) {
        s.exceptionPending = true;  // a virtual machine raises NoClassDefFoundError here
        return nullptr;
    }
    auto* ref = new ClassRef;
    s.liveRefs.insert(ref);
    ++s.refs.created;
    return reinterpret_cast<jclass>(ref);
}

void JNICALL deleteLocalRef(JNIEnv*, jobject obj) {
    HostState& s = state();
    auto it = s.liveRefs.find(obj);
    if (it == s.liveRefs.end()) return;  // not ours, or already deleted: counted nowhere
    s.liveRefs.erase(it);
    ++s.refs.deleted;
    delete reinterpret_cast<ClassRef*>(obj);
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
    HostState& s = state();
    if (cls && s.liveRefs.count(cls) && name && sig) {
        for (const BuiltinMethod& m : kMethods) {
            if (std::strcmp(m.name, name) == 0 && std::strcmp(m.signature, sig) == 0 &&
                !s.lacking.count(m.name))
                return reinterpret_cast<jmethodID>(const_cast<BuiltinMethod*>(&m));
        }
    }
    s.exceptionPending = true;  // NoSuchMethodError
    return nullptr;
}

constexpr std::size_t kKeptCalls = 1000;

bool isShare(const BuiltinMethod& m) {
    return std::strcmp(m.name, "shareApp") == 0 || std::strcmp(m.name, "shareFb") == 0 ||
           std::strcmp(m.name, "shareTwitter") == 0;
}

// Keeps the mode and the last score for a share's text, and each game's score in the local
// leaderboard; a share or a leaderboard that the program can show for real goes to its
// handler, which gives its own notice or none. True when the call is answered.
bool followScore(const BuiltinMethod& m, long long value) {
    HostState& s = state();
    if (std::strcmp(m.name, "getClassName") == 0) {
        s.mode = value;
        s.postedThisGame = false;
    }
    if (std::strcmp(m.name, "submitScore") == 0 || std::strcmp(m.name, "Submit_Score") == 0) {
        // A Time popup that stores a new best posts its count a second time, to the 64-bit
        // board: one game, one row.
        const bool again =
            s.postedThisGame && s.scored && s.scoreMode == s.mode && s.score == value;
        if (!again)
            LocalLeaderboard::instance().record(static_cast<int>(s.mode), value,
                                                LocalLeaderboard::today());
        s.postedThisGame = true;
        s.score = value;
        s.scoreMode = s.mode;
        s.scored = true;
    }
    if (s.leaderboard && std::strcmp(m.name, "displayLeaderBored") == 0) {
        s.leaderboard(0);  // the main screen's button: every mode's table
        return true;
    }
    if (!isShare(m) || !s.share) return false;
    s.share(hostShareText());
    return true;
}

void invoke(jmethodID id, long long value) {
    HostState& s = state();
    const BuiltinMethod* m = methodFromId(id);
    if (!m) return;
    HostCall call{m->name, m->signature, {}};
    if (m->arg != Arg::None) call.args.push_back(static_cast<double>(value));
    // A long session keeps only its recent calls, so the record cannot grow for ever.
    if (s.calls.size() >= 2 * kKeptCalls)
        s.calls.erase(s.calls.begin(), s.calls.end() - kKeptCalls);
    s.calls.push_back(std::move(call));
    if (followScore(*m, value)) return;
    if (m->notice && s.noticeSink) s.noticeSink(noticeFor(*m, value));
    if (!m->notice && s.exitDialog && std::strcmp(m->name, "extiDialog") == 0) s.exitDialog();
    if (s.throwing.count(m->name)) s.exceptionPending = true;
}

Arg argOf(jmethodID id) {
    const BuiltinMethod* m = methodFromId(id);
    return m ? m->arg : Arg::None;
}

void JNICALL callStaticVoidMethodV(JNIEnv*, jclass, jmethodID id, va_list ap) {
    long long value = 0;
    switch (argOf(id)) {
        case Arg::None:
            break;
        case Arg::Int:
            value = va_arg(ap, jint);
            break;
        case Arg::Long:
            value = va_arg(ap, jlong);
            break;
    }
    invoke(id, value);
}

void JNICALL callStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
    va_list ap;
    va_start(ap, id);
    callStaticVoidMethodV(env, cls, id, ap);
    va_end(ap);
}

void JNICALL callStaticVoidMethodA(JNIEnv*, jclass, jmethodID id, const jvalue* args) {
    long long value = 0;
    switch (argOf(id)) {
        case Arg::None:
            break;
        case Arg::Int:
            value = args ? args[0].i : 0;
            break;
        case Arg::Long:
            value = args ? args[0].j : 0;
            break;
    }
    invoke(id, value);
}

jboolean JNICALL exceptionCheck(JNIEnv*) { return state().exceptionPending ? JNI_TRUE : JNI_FALSE; }

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
    return state().exceptionPending ? reinterpret_cast<jthrowable>(&g_throwable) : nullptr;
}

void JNICALL exceptionClear(JNIEnv*) { state().exceptionPending = false; }

void JNICALL exceptionDescribe(JNIEnv*) {
    if (state().exceptionPending) eng::log("HOST: exception raised by the built-in host");
    state().exceptionPending = false;  // as on a VM, describing also clears it
}

JNINativeInterface_ makeTable() {
    JNINativeInterface_ t;
    std::memset(&t, 0, sizeof t);
    t.FindClass = findClass;
    t.GetStaticMethodID = getStaticMethodID;
    t.CallStaticVoidMethod = callStaticVoidMethod;
    t.CallStaticVoidMethodV = callStaticVoidMethodV;
    t.CallStaticVoidMethodA = callStaticVoidMethodA;
    t.DeleteLocalRef = deleteLocalRef;
    t.ExceptionCheck = exceptionCheck;
    t.ExceptionOccurred = exceptionOccurred;
    t.ExceptionClear = exceptionClear;
    t.ExceptionDescribe = exceptionDescribe;
    return t;
}

// Built on first use so that it is ready whichever static initialiser asks first.
JNIEnv& hostEnv() {
    static const JNINativeInterface_ table = makeTable();
    static JNIEnv env{&table};
    return env;
}

bool isHostMethod(const std::string& name) {
    for (const BuiltinMethod& m : kMethods)
        if (name == m.name) return true;
    return false;
}

}  // namespace

void installBuiltinHost(const std::vector<std::string>& lacks) {
    HostState& s = state();
    for (const void* ref : s.liveRefs) delete static_cast<const ClassRef*>(ref);
    s.liveRefs.clear();
    s.refs = {};
    s.calls.clear();
    s.throwing.clear();
    s.lacking.clear();
    s.exceptionPending = false;
    s.mode = s.scoreMode = s.score = 0;
    s.scored = s.postedThisGame = false;
    s.classPath = AppActivityClassName ? AppActivityClassName : "";
    for (const std::string& name : lacks) {
        if (isHostMethod(name))
            s.lacking.insert(name);
        else
            eng::log("HOST: no host method named \"%s\" to leave out", name.c_str());
    }
    eng::JniHelper::setEnv(&hostEnv());
}

JNIEnv* builtinHostEnv() { return &hostEnv(); }

void setBuiltinHostThrowing(const std::vector<std::string>& methods) {
    state().throwing = std::set<std::string>(methods.begin(), methods.end());
}

void setHostNoticeSink(std::function<void(const std::string&)> sink) {
    state().noticeSink = std::move(sink);
}

void setHostExitDialogHandler(std::function<void()> open) { state().exitDialog = std::move(open); }

void setHostShareHandler(std::function<void(const std::string& text)> share) {
    state().share = std::move(share);
}

void setHostLeaderboardHandler(std::function<void(int mode)> show) {
    state().leaderboard = std::move(show);
}

std::string hostShareText() {
    // By the number "getClassName" gives: 1 Classic, 2 Arcade, 3 Time, 4 Alert, 5 the picture.
    static const char* const kModeNames[] = {"",     "Classic", "Arcade",
                                             "Time", "Alert",   "Classic picture"};
    const HostState& s = state();
    if (!s.scored) return "Quaverly";
    const bool named = s.scoreMode >= 1 && s.scoreMode <= 5;
    return std::to_string(s.score) + " in Quaverly" +
           (named ? std::string(" ") + kModeNames[s.scoreMode] : std::string());
}

const std::vector<HostCall>& builtinHostCalls() { return state().calls; }

void clearBuiltinHostCalls() { state().calls.clear(); }

LocalRefCounts builtinHostLocalRefs() { return state().refs; }
