// The bridge over a real virtual machine: Java host classes compiled with the build record
// what each static method received, and the test reads it back through JNI.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "engine/jni_glue.h"
#include "host/admob_helper.h"
#include "host_capture.h"
#include "host_operations.h"

namespace {

// Calls the AdmobHelper operations against compiled Java classes in a real virtual machine, so
// lookups, argument widths and exceptions go through true JNI. A test points AppActivityClassName
// at one of the two classes, runs operations, and reads back the static fields in which Java noted
// the calls. The recording class has the methods that the bridge asks for; the faulty one gets
// some of them wrong and throws from shareFb. Those static fields outlive a test, so the fixture
// resets both classes before each one.
constexpr const char* kRecording = "com/quaverly/test/RecordingActivity";
constexpr const char* kFaulty = "com/quaverly/test/FaultyActivity";

JavaVM* g_vm = nullptr;
// A JNIEnv is valid only on its own thread. This one belongs to the thread that creates the
// machine, so the tests must run there too.
JNIEnv* g_env = nullptr;

// One virtual machine per process, so every test of this file shares it.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // options[0] points into this string's buffer, so the string must stay alive and unchanged
        // until JNI_CreateJavaVM returns.
        std::string classPath = std::string("-Djava.class.path=") + QUAVERLY_JAVA_CLASSES;
        JavaVMOption options[2];
        options[0].optionString = const_cast<char*>(classPath.c_str());
        options[0].extraInfo = nullptr;
        // Makes the VM check every JNI call's arguments (a bad class or method id aborts).
        options[1].optionString = const_cast<char*>("-Xcheck:jni");
        options[1].extraInfo = nullptr;
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = options;
        // With JNI_FALSE an option that the machine does not know makes its creation fail instead
        // of being dropped silently.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK);
        g_env = static_cast<JNIEnv*>(env);
    }
};

// The initialiser registers the environment before main runs, so its SetUp comes ahead of all
// tests. GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
const auto* const g_jvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

class JniBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_env, nullptr);
        saved_ = AppActivityClassName;
        eng::JniHelper::setEnv(g_env);
        callStatic(kRecording, "reset");
        callStatic(kFaulty, "reset");
        // Must follow the two resets, so that a test starts with no lines or events.
        capture.clear();
    }
    void TearDown() override {
        AppActivityClassName = saved_;
        eng::JniHelper::setEnv(nullptr);
    }

    // Works for static methods without arguments or result. The ASSERT macros need a void
    // function, and a failure returns from this helper only, not from its caller.
    static void callStatic(const char* cls, const char* name) {
        jclass c = g_env->FindClass(cls);
        ASSERT_NE(c, nullptr) << cls;
        jmethodID m = g_env->GetStaticMethodID(c, name, "()V");
        ASSERT_NE(m, nullptr) << name;
        g_env->CallStaticVoidMethod(c, m);
        // The tests run outside any Java call, so no return to Java frees local references; each
        // must be deleted by hand.
        g_env->DeleteLocalRef(c);
    }
    static std::string calls(const char* cls) {
        jclass c = g_env->FindClass(cls);
        jfieldID f = g_env->GetStaticFieldID(c, "calls", "Ljava/lang/String;");
        auto s = static_cast<jstring>(g_env->GetStaticObjectField(c, f));
        const char* chars = g_env->GetStringUTFChars(s, nullptr);
        // The characters belong to the machine and are invalid after the release, so they are
        // copied first.
        std::string out = chars;
        g_env->ReleaseStringUTFChars(s, chars);
        g_env->DeleteLocalRef(s);
        g_env->DeleteLocalRef(c);
        return out;
    }
    static jint lastInt() {
        jclass c = g_env->FindClass(kRecording);
        const jint v = g_env->GetStaticIntField(c, g_env->GetStaticFieldID(c, "lastInt", "I"));
        g_env->DeleteLocalRef(c);
        return v;
    }
    static jlong lastLong() {
        jclass c = g_env->FindClass(kRecording);
        const jlong v = g_env->GetStaticLongField(c, g_env->GetStaticFieldID(c, "lastLong", "J"));
        g_env->DeleteLocalRef(c);
        return v;
    }

    HostCapture capture;

private:
    const char* saved_ = nullptr;
};

TEST_F(JniBridgeTest, EveryOperationCallsItsJavaMethod) {
    struct Expect {
        const char* op;
        const char* javaCall;
    };
    // The Java side writes the parameter type into its record, so "int 57" and "long 57" show
    // which overload width was really reached, something the number alone would not.
    const Expect expected[] = {
        {"showAdFullScreen", "showFullAd()"},
        {"showVideo", "displayVideoAds()"},
        {"shareApp", "shareApp()"},
        {"rateUs", "rateUs()"},
        {"moreGames", "moreGames()"},
        {"exitDialog", "extiDialog()"},
        {"showLeaderboards", "displayLeaderBored()"},
        {"ShareFb", "shareFb()"},
        {"shareTwitter", "shareTwitter()"},
        {"Submit_Score", "submitScore(int 57)"},
        {"submitScore", "Submit_Score(long 57)"},
        {"set_level", "getClassName(int 3)"},
        {"game1_link", "game1_link()"},
        {"game2_link", "game2_link()"},
        {"game3_link", "game3_link()"},
        {"game4_link", "game4_link()"},
    };
    // One index walks both lists, so they must have equal length; the name check in each round
    // then catches a changed order.
    ASSERT_EQ(std::size(expected), hostOperations().size());
    AppActivityClassName = kRecording;
    for (std::size_t i = 0; i < hostOperations().size(); ++i) {
        const HostOperation& op = hostOperations()[i];
        ASSERT_STREQ(op.op, expected[i].op);
        SCOPED_TRACE(op.op);
        callStatic(kRecording, "reset");
        capture.clear();

        op.call();

        // Java ends each call with a semicolon. An exact match therefore also proves that nothing
        // else was called since the reset.
        EXPECT_EQ(calls(kRecording), std::string(expected[i].javaCall) + ";");
        ASSERT_EQ(capture.events.size(), 1u);
        EXPECT_TRUE(capture.events[0].found);
        EXPECT_EQ(capture.events[0].cls, kRecording);
        const std::vector<std::string> lines =
            op.logLine ? std::vector<std::string>{op.logLine} : std::vector<std::string>{};
        EXPECT_EQ(capture.lines, lines);
        EXPECT_FALSE(g_env->ExceptionCheck());
    }
}

// 57 would survive a narrowing to 32 bits, so it cannot prove the width. 5000000000 would not: its
// low 32 bits are 705032704.
TEST_F(JniBridgeTest, ScoresArriveAsThirtyTwoAndSixtyFourBitValues) {
    AppActivityClassName = kRecording;
    AdmobHelper::Submit_Score(57);
    EXPECT_EQ(lastInt(), 57);
    AdmobHelper::submitScore(57);
    EXPECT_EQ(lastLong(), 57);
    // Only a true 64-bit path keeps a value past the int range.
    AdmobHelper::submitScore(5000000000L);
    EXPECT_EQ(lastLong(), 5000000000LL);
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int, so
    // negating that literal would give a wider type.
    AdmobHelper::Submit_Score(-2147483647 - 1);
    EXPECT_EQ(lastInt(), -2147483647 - 1);
    EXPECT_EQ(calls(kRecording),
              "submitScore(int 57);Submit_Score(long 57);Submit_Score(long 5000000000);"
              "submitScore(int -2147483648);");
}

// The faulty class has near-miss names, a wrong signature and, for rateUs, an instance method. A
// static lookup must refuse them all, and the log names the method that was asked for.
TEST_F(JniBridgeTest, MethodsTheHostGetsWrongAreSkippedWithTheLinesWritten) {
    struct Case {
        void (*call)();
        const char* method;
        const char* signature;
        const char* logLine;
    };
    const Case cases[] = {
        {[] { AdmobHelper::showAdFullScreen(); }, "showFullAd", "()V",
         "Android full screen called"},
        {[] { AdmobHelper::exitDialog(); }, "extiDialog", "()V", nullptr},
        {[] { AdmobHelper::showLeaderboards(); }, "displayLeaderBored", "()V",
         "showLeaderBoard leaderboard"},
        {[] { AdmobHelper::Submit_Score(57); }, "submitScore", "(I)V", "SubmitScore Method Call"},
        {[] { AdmobHelper::rateUs(); }, "rateUs", "()V", nullptr},  // an instance method
    };
    AppActivityClassName = kFaulty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        capture.clear();
        c.call();
        std::vector<std::string> lines = {std::string("JNI: static method not found: ") + kFaulty +
                                          "." + c.method + c.signature};
        if (c.logLine) lines.push_back(c.logLine);
        EXPECT_EQ(capture.lines, lines);
        ASSERT_EQ(capture.events.size(), 1u);
        EXPECT_FALSE(capture.events[0].found);
        // A failed method lookup in JNI leaves NoSuchMethodError pending, which the glue has to
        // clear before the next JNI call.
        EXPECT_FALSE(g_env->ExceptionCheck());
    }
    // Near-miss names and the wrong signature were never called.
    EXPECT_EQ(calls(kFaulty), "");
}

TEST_F(JniBridgeTest, ThrowingHostMethodLeavesNoPendingException) {
    AppActivityClassName = kFaulty;
    AdmobHelper::ShareFb();
    EXPECT_FALSE(g_env->ExceptionCheck());
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"JNI: exception in shareFb", "ShareFb"}));

    AdmobHelper::shareApp();  // the next call starts clean
    // Java notes shareFb before it throws, so both calls appear, in order.
    EXPECT_EQ(calls(kFaulty), "shareFb();shareApp();");
}

TEST_F(JniBridgeTest, MissingHostClassIsSkipped) {
    AppActivityClassName = "com/quaverly/test/NoSuchActivity";
    AdmobHelper::showVideo();
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{"JNI: class not found: com/quaverly/test/NoSuchActivity",
                                        "showVideo"}));
    // A failed FindClass also leaves an exception pending, so it has to be cleared on this path
    // too.
    EXPECT_FALSE(g_env->ExceptionCheck());
    ASSERT_EQ(capture.events.size(), 1u);
    EXPECT_FALSE(capture.events[0].found);
}

}  // namespace
