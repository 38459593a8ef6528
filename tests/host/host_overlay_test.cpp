// The built-in host's overlays in the desktop window: the notices' band, the exit dialog and
// the leaderboard card.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "host/exit_dialog.h"
#include "host/leaderboard_card.h"
#include "host/local_leaderboard.h"
#include "host/notice_board.h"
#include "i18n/language_keys.h"
#include "i18n/language_manager.h"

namespace {

// Checks the three overlays without opening a window: a test builds one, feeds it times, keys or
// pointer positions, lets it add its nodes to a bare eng::Node and inspects the labels found
// there. NoticeBoard takes the time as an argument, so nothing waits. ExitDialog and
// LeaderboardCard are first placed over the game's rectangle and then opened; while closed they
// add nothing. Their texts come from LanguageManager, which is shared by the process, so the
// fixture restores the language after each test.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    }
    // The override is cleared before the manager is reset, so that the next text lookup starts
    // from the device's own language.
    void TearDown() override {
        eng::Device::setLanguageOverride("");
        LanguageManager::resetForTests();
    }

    // Looks at direct children only, in child order, and skips nodes that are not labels. The
    // pointers belong to root and are valid only as long as it is.
    static std::vector<const eng::Label*> labels(const eng::Node& root) {
        std::vector<const eng::Label*> out;
        for (const eng::Node* n : root.getChildren())
            if (const auto* l = dynamic_cast<const eng::Label*>(n)) out.push_back(l);
        return out;
    }

    // Allows half a pixel on each side for rounding: against an outer edge at 100, an inner edge
    // at 99.6 passes and one at 99.4 does not.
    static bool within(const eng::Rect& inner, const eng::Rect& outer) {
        return inner.minX() >= outer.minX() - 0.5f && inner.maxX() <= outer.maxX() + 0.5f &&
               inner.minY() >= outer.minY() - 0.5f && inner.maxY() <= outer.maxY() + 0.5f;
    }
};

// ---- notices --------------------------------------------------------------------------

TEST_F(OverlayTest, NoticesStayTwoSecondsAndARepeatStaysOnce) {
    NoticeBoard board;
    // A negative time means there is no notice waiting to expire.
    EXPECT_LT(board.nextExpiry(), 0);
    board.add("Full-screen advert", 10.0);
    board.add("Score 57 posted", 11.0);
    board.add("Score 57 posted", 11.5);  // the Time mode posts twice
    // The earliest expiry counts: the advert added at 10.0 goes at 12.0, before the score.
    EXPECT_DOUBLE_EQ(board.nextExpiry(), 12.0);
    // Oldest first, joined by the separator, with a width large enough that nothing is dropped.
    EXPECT_EQ(board.line(10000, 20), "Full-screen advert   ·   Score 57 posted");

    EXPECT_FALSE(board.expire(11.99));
    // The limit is inclusive: a notice is gone at exactly two seconds. The result says whether
    // anything was removed.
    EXPECT_TRUE(board.expire(12.0));
    EXPECT_EQ(board.line(10000, 20), "Score 57 posted");
    // The repeat at 11.5 restarted the two seconds, so the score lasts until 13.5 and not 13.0.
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
    // Measured with the same text, font and size the board is expected to use, so that one pixel
    // more or less falls on either side of the point where the second notice stops fitting.
    const float newestTwo = eng::measureText("Full-screen advert   ·   Score 57 posted",
                                             "fonts/Marker Felt.ttf", pixels)
                                .width;
    // "More games" is the oldest and is the first to be dropped.
    EXPECT_EQ(board.line(newestTwo + 1, pixels), "Full-screen advert   ·   Score 57 posted");
    EXPECT_EQ(board.line(newestTwo - 1, pixels), "Score 57 posted");
    EXPECT_EQ(board.line(1, pixels), "Score 57 posted");  // the newest always shows
}

TEST_F(OverlayTest, NoticesSitInTheirBandAtTheReadingCorner) {
    // The band runs from x = 100 to 700. With the margin of 20 checked below, a notice starts at
    // 120, or ends at 680 when read from the right.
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
        // Adding the nodes clears the changed flag, so an unchanged board need not be built again.
        EXPECT_FALSE(board.changed());
        const auto shown = labels(root);
        ASSERT_EQ(shown.size(), 1u);
        const eng::Rect box = shown[0]->getBoundingBox();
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
    // Left and Right follow the screen, not the reading order, so reaching Quit takes Left in one
    // layout and Right in the other. Tab swaps between the two buttons, and a key that only moves
    // the focus returns None. Cancel answers Stay but leaves the focus where it was, here on Quit.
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
        // The trace is the case's index in the table, from the distance between the two pointers.
        SCOPED_TRACE(&c - cases);
        ExitDialog dialog;
        dialog.place(eng::Rect(0, 0, 768, 1024), c.rightToLeft);
        dialog.open();
        Choice last = Choice::None;
        // Only the last key's answer is kept; the answers to earlier keys are not checked.
        for (Key k : c.keys) last = dialog.key(k);
        EXPECT_EQ(last, c.chosen);
        EXPECT_EQ(dialog.focused(), c.focus);
    }
}

TEST_F(OverlayTest, DialogButtonIsChosenByAPressAndAReleaseOnIt) {
    using Choice = ExitDialog::Choice;
    ExitDialog dialog;
    // The game area starts at x = 256, so the point (10, 10) used below lies in the left bar,
    // outside the dialog's area.
    dialog.place(eng::Rect(256, 0, 768, 1024), false);  // a window with bars on the left
    const eng::Rect quit = dialog.buttonRect(Choice::Quit), stay = dialog.buttonRect(Choice::Stay);
    auto centre = [](const eng::Rect& r) {
        return eng::Vec2(r.minX() + r.size.width / 2, r.minY() + r.size.height / 2);
    };
    const eng::Vec2 outside(10, 10);

    // Closed, it takes nothing.
    dialog.pointerDown(centre(quit));
    // The press before opening must not be remembered either: a release on the same button gives
    // None.
    EXPECT_EQ(dialog.pointerUp(centre(quit)), Choice::None);

    dialog.open();
    dialog.pointerMove(centre(quit));
    EXPECT_EQ(dialog.focused(), Choice::Quit);  // the focus follows the pointer
    dialog.pointerDown(centre(quit));
    // Press and release must land on the same button; pressing Quit and letting go on Stay chooses
    // neither.
    EXPECT_EQ(dialog.pointerUp(centre(stay)), Choice::None);  // slid off: nothing
    dialog.pointerDown(outside);
    EXPECT_EQ(dialog.pointerUp(outside), Choice::None);
    dialog.pointerDown(centre(stay));
    EXPECT_EQ(dialog.pointerUp(centre(stay)), Choice::Stay);
    dialog.pointerDown(centre(quit));
    EXPECT_EQ(dialog.pointerUp(centre(quit)), Choice::Quit);
}

TEST_F(OverlayTest, DialogLiesOverTheGameInThePlayersLanguage) {
    using Choice = ExitDialog::Choice;
    struct Case {
        const char* language;
        bool rightToLeft;
        // In Arabic the buttons swap sides, so Stay comes before Quit in this list.
        std::vector<std::string> texts;  // title, then the buttons left to right
    };
    const Case cases[] = {
        {"en", false, {"Quit Quaverly?", "Quit", "Stay"}},
        {"ja", false, {"Quaverlyを終了しますか？", "終了", "続ける"}},
        {"ar", true, {"هل تريد الخروج من Quaverly؟", "البقاء", "خروج"}},
    };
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
        // The title is the first child and stays in front. Only the two captions are sorted by x,
        // to match the left-to-right order of the expected texts whatever order the dialog added
        // them in.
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
        // Compares two truths: Quit lies to the right of Stay exactly when the language reads from
        // the right.
        EXPECT_EQ(quit.minX() > stay.minX(), c.rightToLeft);
        // shown[1] is the left caption after the sort, so it belongs to Quit when reading from the
        // left and to Stay when reading from the right.
        for (const eng::Label* caption : {shown[1], shown[2]})
            EXPECT_TRUE(within(caption->getBoundingBox(), caption == shown[1]
                                                              ? (c.rightToLeft ? stay : quit)
                                                              : (c.rightToLeft ? quit : stay)));
    }
}

// ---- the leaderboard card ----------------------------------------------------------------

// The card in a script read from the left and one read from the right: every mode's name
// and table in the player's language, the best row on top, each row's rank, score and day
// on one line from the reading side, and all of it inside the game.
TEST_F(OverlayTest, LeaderboardCardShowsTheTablesInThePlayersLanguage) {
    LocalLeaderboard& board = LocalLeaderboard::instance();
    board.open("");
    // The slower Classic score is recorded first on purpose: 12 must still rank above 18, so the
    // order on the card cannot simply be the order of recording. In this mode the lower number is
    // better.
    board.record(1, 18, "2026-01-02");
    board.record(1, 12, "2026-01-03");
    board.record(2, 57, "2026-01-01");
    const eng::Rect game(0, 37, 600, 800);
    for (const auto& [language, rightToLeft] : {std::pair{"en", false}, std::pair{"ar", true}}) {
        SCOPED_TRACE(language);
        eng::Device::setLanguageOverride(language);
        LanguageManager::resetForTests();
        auto text = [](const char* key) { return LanguageManager::getString(key); };
        if (rightToLeft) {
            // Guards the counts below: if the lookup gave back the key itself, the card and the
            // test would agree on an untranslated text.
            EXPECT_NE(text(textkey::kNoScoresYet), textkey::kNoScoresYet);
        }
        LeaderboardCard card;
        card.place(game, rightToLeft);
        eng::Node closed;
        card.addTo(closed);
        EXPECT_EQ(closed.childCount(), 0u);

        card.open(LeaderboardCard::kAllModes);
        ASSERT_TRUE(card.changed());
        eng::Node root;
        card.addTo(root);
        const auto shown = labels(root);
        // Returns the nth label with this text, counting from 0, or null when there are too few.
        // nth is decremented only on a match, because && stops at the first false operand.
        auto find = [&](const std::string& s, int nth = 0) -> const eng::Label* {
            for (const eng::Label* l : shown)
                if (l->getString() == s && nth-- == 0) return l;
            return nullptr;
        };
        auto count = [&](const std::string& s) {
            return std::count_if(shown.begin(), shown.end(),
                                 [&](const eng::Label* l) { return l->getString() == s; });
        };
        for (const eng::Label* l : shown) EXPECT_TRUE(within(l->getBoundingBox(), game));
        EXPECT_EQ(count(text(textkey::kLeaderboard)), 1);
        for (const char* mode : {textkey::kClassic, textkey::kArcade, textkey::kTime,
                                 textkey::kAlert, textkey::kClassicPic}) {
            std::string name = text(mode);
            // Some mode names are broken over two lines for the menus, so the test joins them the
            // way the card does before comparing.
            std::replace(name.begin(), name.end(), '\n', ' ');  // one line on the card
            EXPECT_EQ(count(name), 1) << mode;
        }
        // Five modes, of which only Classic and Arcade have scores, leave three empty tables.
        EXPECT_EQ(count(text(textkey::kNoScoresYet)), 3);

        // Both filled tables have a rank "1"; this takes the first one added, and the height check
        // below ties it to Classic's best row.
        const eng::Label *first = find("12"), *second = find("18"), *rank1 = find("1"),
                         *day1 = find("2026-01-03"), *arcade = find("57");
        // find() can return null, so every pointer is checked before it is followed.
        ASSERT_TRUE(first && second && rank1 && day1 && arcade);
        // y grows upward, so the better score has the greater y.
        EXPECT_GT(first->getPositionY(), second->getPositionY());
        EXPECT_FLOAT_EQ(rank1->getPositionY(), first->getPositionY());
        EXPECT_FLOAT_EQ(day1->getPositionY(), first->getPositionY());
        // Rank, score, day from the reading side; Classic's table on that side of Arcade's.
        EXPECT_EQ(rank1->getPositionX() < first->getPositionX(), !rightToLeft);
        // Each comparison must be true when reading from the left and false when reading from the
        // right, so one line covers both layouts.
        EXPECT_EQ(first->getPositionX() < day1->getPositionX(), !rightToLeft);
        EXPECT_EQ(first->getPositionX() < arcade->getPositionX(), !rightToLeft);

        // One mode's table alone.
        card.open(2);
        eng::Node one;
        card.addTo(one);
        const auto only = labels(one);
        std::vector<std::string> texts;
        for (const eng::Label* l : only) texts.push_back(l->getString());
        // The whole list is compared in child order, so a leftover row or another mode's name
        // would fail the test.
        EXPECT_EQ(texts,
                  (std::vector<std::string>{text(textkey::kLeaderboard), text(textkey::kArcade),
                                            "1", "57", "2026-01-01"}));
        card.close();
        // Closing counts as a change too, so the window knows to draw again without the card.
        EXPECT_TRUE(card.changed());
    }
    // The leaderboard is a single shared instance, so it is closed to keep these scores out of
    // later tests.
    board.close();
}

}  // namespace
