// The bridge over the built-in host: every operation reaches its host method by exact name
// and signature, a method the host lacks is skipped with the lines still written, and every
// class reference the glue takes is given back.
#include "host/builtin_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/files.h"
#include "engine/jni_glue.h"
#include "host/admob_helper.h"
#include "host_capture.h"
#include "host_operations.h"
#include "i18n/language_manager.h"

namespace {

// Runs the bridge's operations against the built-in host and compares three records of each call:
// builtinHostCalls() for what arrived, capture for the trace events and log lines, and
// builtinHostLocalRefs() for the class references taken and released. The host, its handlers and
// AppActivityClassName are shared by the whole process, so the fixture sets them before each test
// and loops install the host again for each case. kClass keeps its own copy of the class path
// because one test points AppActivityClassName elsewhere.
const std::string kClass = AppActivityClassName;

class BuiltinHostTest : public ::testing::Test {
protected:
    // The class name is set from kClass, whose characters outlive every test, so the raw pointer
    // stays valid.
    void SetUp() override {
        AppActivityClassName = kClass.c_str();
        installBuiltinHost();
        // The game has read its texts before any host call; the notices' lookups then log
        // nothing of their own.
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
        LanguageManager::getInstance();
        // Cleared last, so that lines logged while the host is installed or the texts are read do
        // not upset the exact line lists the tests compare.
        capture.clear();
    }
    // The sinks and handlers capture locals of the test body by reference. Those locals are gone
    // by now, even after a failed ASSERT, so the lambdas must be dropped before another host call
    // could run them.
    void TearDown() override {
        setHostNoticeSink(nullptr);
        setHostExitDialogHandler(nullptr);
        setHostShareHandler(nullptr);
        AppActivityClassName = kClass.c_str();
    }
    // ExceptionCheck only asks and does not clear, so a test can call this without changing what
    // it checks.
    static bool exceptionPending() { return builtinHostEnv()->ExceptionCheck() == JNI_TRUE; }

    HostCapture capture;
};

TEST_F(BuiltinHostTest, EveryOperationReachesItsHostMethod) {
    std::vector<std::string> notices;
    // The lambda writes into this test's own vector, which is emptied for each operation along
    // with the capture.
    setHostNoticeSink([&](const std::string& n) { notices.push_back(n); });
    for (const HostOperation& op : hostOperations()) {
        SCOPED_TRACE(op.op);
        // A fresh installation also empties the call record and the reference counts, which is why
        // each turn can expect exactly one call and one reference.
        installBuiltinHost();
        capture.clear();
        notices.clear();

        op.call();

        // ASSERT rather than EXPECT, because the next lines index element 0. A failure here ends
        // the whole test, so later operations go unchecked.
        ASSERT_EQ(builtinHostCalls().size(), 1u);
        EXPECT_EQ(builtinHostCalls()[0].method, op.method);
        EXPECT_EQ(builtinHostCalls()[0].signature, op.signature);
        EXPECT_EQ(builtinHostCalls()[0].args, op.args);

        ASSERT_EQ(capture.events.size(), 1u);
        const HostEvent& e = capture.events[0];
        EXPECT_EQ(e.cls, kClass);
        EXPECT_EQ(e.method, op.method);
        EXPECT_EQ(e.signature, op.signature);
        EXPECT_EQ(e.args, op.args);
        EXPECT_TRUE(e.found);

        // A null logLine means the operation writes nothing, so the expected list is empty rather
        // than a list holding one empty line.
        const std::vector<std::string> expectedLines =
            op.logLine ? std::vector<std::string>{op.logLine} : std::vector<std::string>{};
        EXPECT_EQ(capture.lines, expectedLines);
        // A phone shows nothing when the mode is recorded; the exit dialog has its handler.
        const std::string method = op.method;
        // method is a std::string, so these comparisons go by content and need the host's exact
        // spelling, "extiDialog" included.
        const bool seen = method != "getClassName" && method != "extiDialog";
        EXPECT_EQ(notices.size(), seen ? 1u : 0u);

        // One reference is created by the class lookup, and none may be live once the operation
        // returns.
        EXPECT_EQ(builtinHostLocalRefs().created, 1u);
        EXPECT_EQ(builtinHostLocalRefs().live(), 0u);
        EXPECT_FALSE(exceptionPending());
    }
}

// A program that can share gets the last score with its mode; without one the share is
// only announced.
TEST_F(BuiltinHostTest, SharesCarryTheLastScoreAndItsMode) {
    // The first shareApp() runs without a handler and yields a notice; the second runs with one
    // and yields the text "Quaverly" instead.
    std::vector<std::string> shared, notices;
    setHostNoticeSink([&](const std::string& n) { notices.push_back(n); });
    AdmobHelper::shareApp();
    EXPECT_EQ(notices, std::vector<std::string>{"Share sheet"});

    setHostShareHandler([&](const std::string& text) { shared.push_back(text); });
    AdmobHelper::shareApp();
    struct Case {
        int mode;
        long score;
        bool wide;  // Submit_Score (J)V rather than submitScore (I)V
        const char* text;
    } cases[] = {{2, 57, false, "57 in Quaverly Arcade"},
                 {1, 23, true, "23 in Quaverly Classic"},
                 {3, 41, false, "41 in Quaverly Time"},
                 {4, 9, true, "9 in Quaverly Alert"},
                 {5, 17, false, "17 in Quaverly Classic picture"}};
    for (const Case& c : cases) {
        // The mode must be set before the score is sent, since the score keeps the mode in force
        // at that moment: mode 3, then 41, then mode 1 still shares "41 in Quaverly Time".
        AdmobHelper::set_level(c.mode);
        // The names cross over: AdmobHelper::submitScore reaches the host's Submit_Score (J)V,
        // while AdmobHelper::Submit_Score reaches its submitScore (I)V.
        if (c.wide)
            AdmobHelper::submitScore(c.score);
        else
            AdmobHelper::Submit_Score(static_cast<int>(c.score));
        AdmobHelper::set_level(1);  // the next screen's mode does not rename the score
        AdmobHelper::ShareFb();
        AdmobHelper::shareTwitter();
    }
    std::vector<std::string> expected{"Quaverly"};
    // Each text is expected twice, once from ShareFb and once from shareTwitter, giving 1 + 5 * 2
    // = 11 shares in order.
    for (const Case& c : cases) expected.insert(expected.end(), {c.text, c.text});
    EXPECT_EQ(shared, expected);
    // One "Share sheet" from before the handler was set, plus one notice for each of the five
    // scores.
    EXPECT_EQ(notices.size(), 1u + 5u) << "the shares gave no notice of their own";
}

TEST_F(BuiltinHostTest, LackingMethodIsSkippedButTheOperationStillLogs) {
    for (const HostOperation& op : hostOperations()) {
        SCOPED_TRACE(op.op);
        // The list names methods the host is to lack, so the lookup fails for just the operation
        // under test.
        installBuiltinHost({op.method});
        capture.clear();

        op.call();

        EXPECT_TRUE(builtinHostCalls().empty());
        ASSERT_EQ(capture.events.size(), 1u);
        EXPECT_FALSE(capture.events[0].found);
        EXPECT_EQ(capture.events[0].args, op.args);

        // The order matters: the failed lookup logs first, then the operation writes its usual
        // line as if the call had gone through.
        std::vector<std::string> expectedLines = {"JNI: static method not found: " + kClass + "." +
                                                  op.method + op.signature};
        if (op.logLine) expectedLines.push_back(op.logLine);
        EXPECT_EQ(capture.lines, expectedLines);

        // The class is found before the method is missed, so a reference exists even on this path
        // and has to be released there too.
        EXPECT_EQ(builtinHostLocalRefs().created, 1u);
        EXPECT_EQ(builtinHostLocalRefs().live(), 0u);
        EXPECT_FALSE(exceptionPending());
    }
}

TEST_F(BuiltinHostTest, OnlyTheExactNameAndSignatureAreFound) {
    struct Case {
        const char* name;
        const char* signature;
        bool found;
    };
    // Near misses differ in spelling, letter case or parameter type. The host's odd names are the
    // contract: "extiDialog" is found and "exitDialog" is not, so tidying a name on one side alone
    // breaks the call.
    const Case cases[] = {
        {"extiDialog", "()V", true},
        {"exitDialog", "()V", false},
        {"displayLeaderBored", "()V", true},
        {"displayLeaderBoard", "()V", false},
        {"showfullad", "()V", false},
        {"showFullAd", "(I)V", false},
        {"submitScore", "(I)V", true},
        {"submitScore", "(J)V", false},
        {"Submit_Score", "(J)V", true},
        {"Submit_Score", "(I)V", false},
        {"getClassName", "()V", false},
        {"game5_link", "()V", false},
        {"", "()V", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.signature);
        installBuiltinHost();
        eng::JniMethodInfo info;
        const bool found =
            eng::JniHelper::getStaticMethodInfo(info, kClass.c_str(), c.name, c.signature);
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_EQ(info.env, builtinHostEnv());
            EXPECT_NE(info.methodID, nullptr);
            // A successful lookup hands the class reference to the caller, who must delete it; a
            // failed one leaves both fields null with nothing to release.
            info.env->DeleteLocalRef(info.classID);
        } else {
            EXPECT_EQ(info.classID, nullptr);
            EXPECT_EQ(info.methodID, nullptr);
        }
        EXPECT_EQ(builtinHostLocalRefs().live(), 0u);
        EXPECT_FALSE(exceptionPending());
    }
}

TEST_F(BuiltinHostTest, UnknownClassPathFindsNothingAndHoldsNoReference) {
    AppActivityClassName = "com/quaverly/game/OtherActivity";
    AdmobHelper::showAdFullScreen();

    EXPECT_TRUE(builtinHostCalls().empty());
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{"JNI: class not found: com/quaverly/game/OtherActivity",
                                        "Android full screen called"}));
    ASSERT_EQ(capture.events.size(), 1u);
    EXPECT_EQ(capture.events[0].cls, "com/quaverly/game/OtherActivity");
    EXPECT_FALSE(capture.events[0].found);
    // Zero here, against one for a missing method, because the class lookup itself fails and no
    // reference is ever made.
    EXPECT_EQ(builtinHostLocalRefs().created, 0u);
    EXPECT_FALSE(exceptionPending());
}

TEST_F(BuiltinHostTest, ThrowingHostMethodLeavesNoPendingException) {
    setBuiltinHostThrowing({"shareFb"});
    AdmobHelper::ShareFb();
    EXPECT_FALSE(exceptionPending());
    // The exception is logged and cleared before the operation's own line is written.
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"JNI: exception in shareFb", "ShareFb"}));

    // The next call starts clean and goes through.
    AdmobHelper::shareTwitter();
    // Two, because the call that threw was recorded as well.
    ASSERT_EQ(builtinHostCalls().size(), 2u);
    EXPECT_EQ(builtinHostCalls()[1].method, "shareTwitter");
    EXPECT_EQ(capture.lines.back(), "shareTwitter");
    EXPECT_EQ(builtinHostLocalRefs().live(), 0u);
}

TEST_F(BuiltinHostTest, TwoScoreSubmissionsLookUpAndReleaseEachTime) {
    AdmobHelper::Submit_Score(57);
    // Cut to 32 bits, this score would arrive as 5000000000 - 4294967296 = 705032704.
    AdmobHelper::submitScore(5000000000L);  // beyond 32 bits: must travel as a 64-bit value

    ASSERT_EQ(builtinHostCalls().size(), 2u);
    EXPECT_EQ(builtinHostCalls()[0].method, "submitScore");
    EXPECT_EQ(builtinHostCalls()[0].args, std::vector<double>{57});
    EXPECT_EQ(builtinHostCalls()[1].method, "Submit_Score");
    // The record holds arguments as doubles, which represent whole numbers of this size exactly.
    EXPECT_EQ(builtinHostCalls()[1].args, std::vector<double>{5000000000.0});
    EXPECT_EQ(builtinHostLocalRefs().created, 2u);
    EXPECT_EQ(builtinHostLocalRefs().deleted, 2u);
}

TEST_F(BuiltinHostTest, NoticesTellThePlayerWhatAPhoneWouldDoInTheirLanguage) {
    struct Case {
        const char* language;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"en", {"Full-screen advert", "Score 57 posted", "Game link 2", "Share sheet"}},
        {"ja", {"全画面広告", "スコア 57 を送信しました", "ゲームリンク 2", "共有"}},
        {"hu", {"Teljes képernyős hirdetés", "57 pont elküldve", "Játéklink 2", "Megosztás"}},
    };
    eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Override first, then reset: the language manager has to read its table again to notice
        // the new language.
        eng::Device::setLanguageOverride(c.language);
        LanguageManager::resetForTests();
        std::vector<std::string> notices;
        setHostNoticeSink([&](const std::string& n) { notices.push_back(n); });
        AdmobHelper::showAdFullScreen();
        AdmobHelper::Submit_Score(57);
        AdmobHelper::set_level(3);
        AdmobHelper::game2_link();
        AdmobHelper::shareApp();
        AdmobHelper::exitDialog();
        // Six calls give four notices, since set_level and exitDialog add none.
        EXPECT_EQ(notices, c.notices);
    }
    // This fixture's TearDown does not touch the language, so the test puts it back itself.
    eng::Device::setLanguageOverride("");
    LanguageManager::resetForTests();
}

TEST_F(BuiltinHostTest, ExitDialogGoesToItsHandlerAndIsRecordedWithoutOne) {
    int opened = 0;
    setHostExitDialogHandler([&] { ++opened; });
    AdmobHelper::exitDialog();
    AdmobHelper::showAdFullScreen();  // other methods leave the handler alone
    EXPECT_EQ(opened, 1);

    setHostExitDialogHandler(nullptr);
    AdmobHelper::exitDialog();
    EXPECT_EQ(opened, 1);
    // Both exit dialog calls and the advert are recorded, with or without a handler.
    ASSERT_EQ(builtinHostCalls().size(), 3u);
    EXPECT_EQ(builtinHostCalls()[2].method, "extiDialog");
}

TEST_F(BuiltinHostTest, UnknownLackingNameIsLoggedAndIgnored) {
    installBuiltinHost({"showFullAdd", "rateUs"});
    // Only the misspelt name is reported. "rateUs" exists, so it is left out silently, and
    // "showFullAd" still works because "showFullAdd" matched nothing.
    EXPECT_EQ(
        capture.lines,
        (std::vector<std::string>{"HOST: no host method named \"showFullAdd\" to leave out"}));
    AdmobHelper::showAdFullScreen();
    AdmobHelper::rateUs();
    ASSERT_EQ(builtinHostCalls().size(), 1u);
    EXPECT_EQ(builtinHostCalls()[0].method, "showFullAd");
}

TEST_F(BuiltinHostTest, NoEnvironmentSkipsTheCallQuietly) {
    eng::JniHelper::setEnv(nullptr);
    AdmobHelper::showVideo();
    EXPECT_TRUE(builtinHostCalls().empty());
    // The operation's own line still comes second, after the one logged for the failed lookup.
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[1], "showVideo");
    ASSERT_EQ(capture.events.size(), 1u);
    EXPECT_FALSE(capture.events[0].found);
}

// A desktop session runs for hours: the record of calls keeps its newest entries only.
TEST_F(BuiltinHostTest, TheCallRecordStaysBoundedAndKeepsTheNewest) {
    for (int score = 1; score <= 5000; ++score) AdmobHelper::Submit_Score(score);
    ASSERT_FALSE(builtinHostCalls().empty());
    EXPECT_LE(builtinHostCalls().size(), 2000u);
    EXPECT_GE(builtinHostCalls().size(), 1000u);
    EXPECT_EQ(builtinHostCalls().back().args, std::vector<double>{5000});
    // Shows the kept scores are consecutive: with 2000 entries the oldest would be 3001, and 3001
    // + 2000 - 1 = 5000.
    EXPECT_EQ(builtinHostCalls().front().args.at(0) + builtinHostCalls().size() - 1, 5000);
}

}  // namespace
