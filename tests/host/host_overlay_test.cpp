// The built-in host's overlays in the desktop window: the notices' band and the exit dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "host/exit_dialog.h"
#include "host/notice_board.h"
#include "i18n/language_manager.h"

namespace {

// Checks the notice board and the exit dialog without opening a window. NoticeBoard takes the time
// as an argument, and ExitDialog takes its area, keys and pointer positions, so a test decides
// every input itself. Both build their labels into a node handed to addTo, from which the tests
// read texts and bounding boxes. A dialog is given its area by place() and then opened, and until
// it is opened it draws nothing and takes no press. Language tests set the override and then reset
// LanguageManager, and TearDown does the same so that no language leaks into the next test.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    }
    void TearDown() override {
        eng::Device::setLanguageOverride("");
        LanguageManager::resetForTests();
    }

    // Looks at direct children only and passes over nodes that are not labels. The pointers are
    // borrowed and hold only while root lives.
    static std::vector<const eng::Label*> labels(const eng::Node& root) {
        std::vector<const eng::Label*> out;
        for (const eng::Node* n : root.getChildren())
            if (const auto* l = dynamic_cast<const eng::Label*>(n)) out.push_back(l);
        return out;
    }

    // Allows half a unit on every side for rounding: against an outer edge at 100, an inner edge
    // at 99.6 passes and one at 99.4 fails.
    static bool within(const eng::Rect& inner, const eng::Rect& outer) {
        return inner.minX() >= outer.minX() - 0.5f && inner.maxX() <= outer.maxX() + 0.5f &&
               inner.minY() >= outer.minY() - 0.5f && inner.maxY() <= outer.maxY() + 0.5f;
    }
};

// ---- notices --------------------------------------------------------------------------

TEST_F(OverlayTest, NoticesStayTwoSecondsAndARepeatStaysOnce) {
    NoticeBoard board;
    // A negative expiry means that no notice is waiting.
    EXPECT_LT(board.nextExpiry(), 0);
    board.add("Full-screen advert", 10.0);
    board.add("Score 57 posted", 11.0);
    board.add("Score 57 posted", 11.5);  // the Time mode posts twice
    // The earliest expiry counts: the advert from 10.0 ends at 12.0. The repeated score is merged
    // into one entry whose two seconds start again at 11.5, so it ends at 13.5 and not at 13.0.
    EXPECT_DOUBLE_EQ(board.nextExpiry(), 12.0);
    EXPECT_EQ(board.line(10000, 20), "Full-screen advert   ·   Score 57 posted");

    // expire() returns true only when it removed something, and a notice goes at the very moment
    // its time is reached.
    EXPECT_FALSE(board.expire(11.99));
    EXPECT_TRUE(board.expire(12.0));
    EXPECT_EQ(board.line(10000, 20), "Score 57 posted");
    EXPECT_DOUBLE_EQ(board.nextExpiry(), 13.5);
    EXPECT_TRUE(board.expire(13.5));
    EXPECT_TRUE(board.empty());
    EXPECT_FALSE(board.expire(20));
}

TEST_F(OverlayTest, TheLineKeepsTheNewestNoticesThatFit) {
    NoticeBoard board;
    board.add("More games", 0);
    board.add("Full-screen advert", 0);
    board.add("Score 57 posted", 0);
    const float pixels = 20;
    // The limit is measured in the font and size of the line, so one unit more or less decides
    // between two notices and one. The oldest, "More games", does not fit in either case.
    const float newestTwo = eng::measureText("Full-screen advert   ·   Score 57 posted",
                                             "fonts/Marker Felt.ttf", pixels)
                                .width;
    EXPECT_EQ(board.line(newestTwo + 1, pixels), "Full-screen advert   ·   Score 57 posted");
    EXPECT_EQ(board.line(newestTwo - 1, pixels), "Score 57 posted");
    EXPECT_EQ(board.line(1, pixels), "Score 57 posted");  // the newest always shows
}

TEST_F(OverlayTest, NoticesSitInTheirBandAtTheReadingCorner) {
    // The band runs from x 100 to 700. With the margin of 20, text starts at 120, or ends at 680
    // when read from right to left.
    const eng::Rect band(100, 0, 600, 40);
    struct Case {
        const char* text;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"Score 57 posted", false},
        {"Score 57 posted", true},
        {"A notice far too long for its band, which must be drawn smaller rather than cut off at "
         "the band's edge where nobody could read it",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.rightToLeft ? " rtl" : ""));
        NoticeBoard board;
        board.add(c.text, 0);
        ASSERT_TRUE(board.changed());
        eng::Node root;
        board.addTo(root, band, c.rightToLeft);
        // Drawing the board clears its changed flag, so a caller can tell when a redraw is needed.
        EXPECT_FALSE(board.changed());
        const auto shown = labels(root);
        ASSERT_EQ(shown.size(), 1u);
        const eng::Rect box = shown[0]->getBoundingBox();
        // For the long notice this proves the shrinking, since its box has to fit the band's 600
        // units.
        EXPECT_TRUE(within(box, band));
        // Against the left edge, or the right one for a right-to-left language.
        if (c.rightToLeft)
            EXPECT_NEAR(box.maxX(), band.maxX() - 20, 1);
        else
            EXPECT_NEAR(box.minX(), band.minX() + 20, 1);
    }
}

TEST_F(OverlayTest, NoNoticeAddsNothing) {
    NoticeBoard board;
    eng::Node root;
    board.addTo(root, eng::Rect(0, 0, 600, 40), false);
    EXPECT_EQ(root.childCount(), 0u);
}

// ---- exit dialog ----------------------------------------------------------------------

TEST_F(OverlayTest, DialogKeysMoveTheFocusAndChoose) {
    using Choice = ExitDialog::Choice;
    using Key = ExitDialog::Key;
    struct Case {
        bool rightToLeft;
        std::vector<Key> keys;
        Choice chosen;  // what the last key chose
        Choice focus;   // the focus afterwards
    };
    // Arrows follow the places on screen, so with Quit on the right a Left from Stay moves
    // nothing. Tab goes round the two buttons, and twice returns to Stay. Cancel answers Stay even
    // while the focus is on Quit, and leaves the focus there.
    const Case cases[] = {
        {false, {Key::Choose}, Choice::Stay, Choice::Stay},  // opens on Stay
        {false, {Key::Left, Key::Choose}, Choice::Quit, Choice::Quit},
        {false, {Key::Left, Key::Right, Key::Choose}, Choice::Stay, Choice::Stay},
        {false, {Key::Tab, Key::Choose}, Choice::Quit, Choice::Quit},
        {false, {Key::Tab, Key::Tab}, Choice::None, Choice::Stay},
        {false, {Key::Left, Key::Cancel}, Choice::Stay, Choice::Quit},
        {true, {Key::Right, Key::Choose}, Choice::Quit, Choice::Quit},  // Quit stands on the right
        {true, {Key::Left}, Choice::None, Choice::Stay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ExitDialog dialog;
        dialog.place(eng::Rect(0, 0, 768, 1024), c.rightToLeft);
        dialog.open();
        Choice last = Choice::None;
        // Each key overwrites the last answer, so a row checks only what its final key chose.
        for (Key k : c.keys) last = dialog.key(k);
        EXPECT_EQ(last, c.chosen);
        EXPECT_EQ(dialog.focused(), c.focus);
    }
}

TEST_F(OverlayTest, DialogButtonIsChosenByAPressAndAReleaseOnIt) {
    using Choice = ExitDialog::Choice;
    ExitDialog dialog;
    dialog.place(eng::Rect(256, 0, 768, 1024), false);  // a window with bars on the left
    // The rectangles come from place() and can be asked for before the dialog is opened.
    const eng::Rect quit = dialog.buttonRect(Choice::Quit), stay = dialog.buttonRect(Choice::Stay);
    auto centre = [](const eng::Rect& r) {
        return eng::Vec2(r.minX() + r.size.width / 2, r.minY() + r.size.height / 2);
    };
    // This point lies left of x 256, in the bar beside the game, so it is on neither button.
    const eng::Vec2 outside(10, 10);

    // Closed, it takes nothing.
    dialog.pointerDown(centre(quit));
    EXPECT_EQ(dialog.pointerUp(centre(quit)), Choice::None);

    dialog.open();
    dialog.pointerMove(centre(quit));
    EXPECT_EQ(dialog.focused(), Choice::Quit);  // the focus follows the pointer
    dialog.pointerDown(centre(quit));
    EXPECT_EQ(dialog.pointerUp(centre(stay)), Choice::None);  // slid off: nothing
    dialog.pointerDown(outside);
    EXPECT_EQ(dialog.pointerUp(outside), Choice::None);
    dialog.pointerDown(centre(stay));
    // An answer does not close the dialog: the press on Quit that follows is taken without another
    // open().
    EXPECT_EQ(dialog.pointerUp(centre(stay)), Choice::Stay);
    dialog.pointerDown(centre(quit));
    EXPECT_EQ(dialog.pointerUp(centre(quit)), Choice::Quit);
}

TEST_F(OverlayTest, DialogLiesOverTheGameInThePlayersLanguage) {
    using Choice = ExitDialog::Choice;
    struct Case {
        const char* language;
        bool rightToLeft;
        std::vector<std::string> texts;  // title, then the buttons left to right
    };
    const Case cases[] = {
        {"en", false, {"Quit Quaverly?", "Quit", "Stay"}},
        {"ja", false, {"Quaverlyを終了しますか？", "終了", "続ける"}},
        {"ar", true, {"هل تريد الخروج من Quaverly؟", "البقاء", "خروج"}},
    };
    // The area spans y 37 to 837, so labels and buttons must follow an origin that is not zero.
    const eng::Rect game(0, 37, 600, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        eng::Device::setLanguageOverride(c.language);
        LanguageManager::resetForTests();
        ExitDialog dialog;
        dialog.place(game, c.rightToLeft);
        eng::Node closed;
        dialog.addTo(closed);
        EXPECT_EQ(closed.childCount(), 0u);

        dialog.open();
        ASSERT_TRUE(dialog.changed());
        eng::Node root;
        dialog.addTo(root);
        auto shown = labels(root);
        ASSERT_EQ(shown.size(), 3u);
        // The title is added first and stays at index 0. Only the two captions are sorted by x, to
        // match the left-to-right order in the table whatever order they were added in.
        std::sort(shown.begin() + 1, shown.end(), [](const eng::Label* a, const eng::Label* b) {
            return a->getPositionX() < b->getPositionX();
        });
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->getString(), c.texts[i]);
            EXPECT_TRUE(within(shown[i]->getBoundingBox(), game));
        }
        // Each caption on its own button, the buttons side by side inside the game.
        const eng::Rect quit = dialog.buttonRect(Choice::Quit),
                        stay = dialog.buttonRect(Choice::Stay);
        EXPECT_TRUE(within(quit, game));
        EXPECT_TRUE(within(stay, game));
        EXPECT_EQ(quit.minX() > stay.minX(), c.rightToLeft);
        // After sorting, shown[1] is the left caption. It belongs to Quit normally and to Stay in
        // a right-to-left layout, so the expected button swaps with the flag.
        for (const eng::Label* caption : {shown[1], shown[2]})
            EXPECT_TRUE(within(caption->getBoundingBox(), caption == shown[1]
                                                              ? (c.rightToLeft ? stay : quit)
                                                              : (c.rightToLeft ? quit : stay)));
    }
}

}  // namespace
