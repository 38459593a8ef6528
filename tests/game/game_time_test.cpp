// Time mode: the ten-second countdown, its three endings and the integer best score.
#include "game/piano_time.h"
#include "game_fixture.h"

namespace {

// The helpers tap blacks without running frames, so the tests can score any number of hits while
// the countdown stands still and then let time pass in counted frames.
class TimeTest : public GameTest {
protected:
    static Piano_Time* game(PianoBoard* b) { return dynamic_cast<Piano_Time*>(b); }
    static void tapBlacks(PianoBoard* b, int n) {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(tap(lowestBlack(b)));
    }
    static int popupFrames(PianoBoard* b) {
        return framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 200);
    }
};

TEST_F(TimeTest, CountdownEndsAfterExactlyAHundredCalls) {
    PianoBoard* b = start(&Piano_Time::createScene);
    tap(lowestBlack(b));
    EXPECT_TRUE(b->score_label->isVisible());
    EXPECT_EQ(text(b->score_label), "10.0");
    // The countdown is called every 6 frames, a tenth of a second at 60 frames per second. These
    // 6, the 6 * 98 and the last 6 make exactly 100 calls.
    frames(6);
    EXPECT_EQ(text(b->score_label), "9.9");
    frames(6 * 98);
    EXPECT_EQ(text(b->score_label), "0.1");
    EXPECT_EQ(text(b->status_label), "");
    EXPECT_EQ(hostCalls("showFullAd"), 0);
    frames(6);
    // Steps of 0.1 do not add up to exactly 10 in floating point. The last value ends a hair below
    // zero, which is where the minus sign comes from.
    EXPECT_EQ(text(b->score_label), "-0.0");
    EXPECT_EQ(text(b->status_label), tr("Time Over"));
    EXPECT_EQ(hostCalls("showFullAd"), 1);
    EXPECT_EQ(popupFrames(b), 60);
    frames(60);
    EXPECT_EQ(text(b->score_label), "-0.0") << "the countdown stopped";
    EXPECT_EQ(text(b->popup()->score_value), "1");
}

TEST_F(TimeTest, HundredTilesWinWithTimeLeftAndOnePopup) {
    PianoBoard* b = start(&Piano_Time::createScene);
    tapBlacks(b, 50);
    // Thirty frames are five countdown calls, which take the label from 10.0 to 9.5. The taps
    // themselves use no time.
    frames(30);
    tapBlacks(b, 50);
    EXPECT_EQ(text(b->status_label), tr("Level Complete"));
    const std::string left = text(b->score_label);
    EXPECT_EQ(left, "9.5");
    // The best is already stored here, before the popup opens.
    EXPECT_EQ(store().getInteger("Time_best_score"), 100);
    EXPECT_EQ(popupFrames(b), 60);
    // 600 frames are ten seconds, more than the 9.5 left, so a countdown still running would have
    // reached its end.
    frames(600);
    EXPECT_EQ(text(b->score_label), left) << "no time-out after a win";
    EXPECT_EQ(text(b->status_label), tr("Level Complete"));
    EXPECT_EQ(text(b->popup()->score_value), "100");
    EXPECT_EQ(hostCalls("submitScore"), 1);
    EXPECT_EQ(hostCalls("showFullAd"), 1);
}

// The 64-bit leaderboard call comes only from a best that the popup itself stores.
TEST_F(TimeTest, PopupSubmitsANewBestOnlyWhenItStoresIt) {
    enum class End { WrongTap, TimeOut };
    struct Case {
        const char* name;
        int stored;  // < 0: absent
        int hits;
        End end;
        int hitsAfterEnd;
        // Writes are split by who makes them: a time-out stores a new best at once, while a wrong
        // tap leaves that to the popup. Only the popup's own write is expected to bring a
        // Submit_Score call.
        int writesBeforePopup;
        int writesByPopup;
        const char* best;
    } cases[] = {
        {"wrong tap above the best", 2, 3, End::WrongTap, 0, 0, 1, "3"},
        {"time-out above the best", 2, 3, End::TimeOut, 0, 1, 0, "3"},
        {"equal to the best", 3, 3, End::WrongTap, 0, 0, 0, "3"},
        {"nothing tapped, no best", -1, 0, End::WrongTap, 0, 0, 0, "0"},
        {"two more after Time Over", -1, 3, End::TimeOut, 2, 1, 1, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.stored >= 0) presetInt("Time_best_score", c.stored);
        PianoBoard* b = start(&Piano_Time::createScene);
        if (c.hits == 0) {
            tap(plainTileAt(b, 290));
        } else {
            tapBlacks(b, c.hits);
            if (c.end == End::WrongTap) {
                tap(plainTileAt(b, 290));
                EXPECT_EQ(text(b->status_label), tr("Do Not Touch White Tile"));
            } else {
                // The countdown takes 600 frames, so 700 is enough to reach its end.
                framesUntil([b] { return !text(b->status_label).empty(); }, 700);
                EXPECT_EQ(text(b->status_label), tr("Time Over"));
            }
        }
        // Taps after Time Over still score. In the last case the ending stores 3, two more hits
        // make 5, and the popup then finds a better score to store.
        tapBlacks(b, c.hitsAfterEnd);
        EXPECT_EQ(storeWrites("Time_best_score"), c.writesBeforePopup);
        // The writes made by the ending were counted just above; clearing leaves only those of the
        // popup.
        events.clear();
        ASSERT_LE(popupFrames(b), 60);
        EXPECT_EQ(storeWrites("Time_best_score"), c.writesByPopup);
        const int count = c.hits + c.hitsAfterEnd;
        EXPECT_EQ(text(b->popup()->score_value), std::to_string(count));
        EXPECT_EQ(text(b->popup()->best_value), c.best);
        EXPECT_EQ(lastHostArgs("submitScore"), std::vector<double>{double(count)});
        EXPECT_EQ(hostCalls("Submit_Score"), c.writesByPopup);
        if (c.writesByPopup) {
            EXPECT_EQ(lastHostArgs("Submit_Score"), std::vector<double>{double(count)});
            for (const HostCall& call : builtinHostCalls())
                if (call.method == "Submit_Score") {
                    // In JNI notation J is a 64-bit long and V means no return value.
                    EXPECT_EQ(call.signature, "(J)V");
                }
            EXPECT_LT(firstEvent("host", "method", "submitScore"),
                      firstEvent("host", "method", "Submit_Score"));
        }
    }
}

}  // namespace
