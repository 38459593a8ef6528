#include "runner/play_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "tests/game/game_fixture.h"

namespace {

using playkeys::Action;

struct Mode {
    const char* name;
    std::unique_ptr<eng::Scene> (*factory)();
};

const Mode kModes[] = {
    {"Piano_Classic", &Piano_Classic::createScene},
    {"Piano_Classic_BG", &Piano_Classic_BG::createScene},
    {"Piano_Arcade", &Piano_Arcade::createScene},
    {"Piano_Alert", &Piano_Alert::createScene},
    {"Piano_Time", &Piano_Time::createScene},
};

// The two keys of each column, as a player types them.
const char kKeys[4][2] = {{'d', '1'}, {'f', '2'}, {'j', '3'}, {'k', '4'}};

class PlayKeysTest : public GameTest {
protected:
    PianoBoard* begin(const Mode& mode) {
        SetUp();
        PianoBoard* b = start(mode.factory);
        EXPECT_EQ(runningScreen(), mode.name);
        return b;
    }

    int notes() const {
        int n = 0;
        for (const GameEvent& e : events)
            n += e.kind == "effect" && e.text("file").rfind("note", 0) == 0;
        return n;
    }

    // The column (0..3) of the lowest unplayed black tile that shows, at least in part, in
    // the window, as a player reads the board; -1 when none shows.
    static int lowestBlackColumn(PianoBoard* b) {
        const float height = eng::Director::instance().getView()->getFrameSize().height;
        int best = 0;
        float bestY = 0;
        for (int k = 1; k <= 4 * b->rules().rows; ++k) {
            const eng::Sprite* t = b->tile[k];
            if (!isBlack(t) || t->getColor() != eng::colors::kBlack) continue;
            const float y = viewCentre(t).y;
            const float half = t->getContentSize().height * board::kSqueeze / 2;
            if (y + half <= 0 || y - half >= height) continue;
            if (!best || y > bestY) {
                best = k;
                bestY = y;
            }
        }
        return best ? (best - 1) % 4 : -1;
    }

    static int startColumn(PianoBoard* b) {
        for (int k = 1; k <= 4 * b->rules().rows; ++k)
            if (b->tile[k] == b->start_label->getParent()) return (k - 1) % 4;
        return -1;
    }
};

// Before the first tap, each column's keys tap that column of the start tile's row: the
// start tile's column starts the game, any other is a white tile and loses, as a tap would.
TEST_F(PlayKeysTest, EachColumnKeyTapsItsColumnOfTheStartRowInEveryMode) {
    for (const Mode& mode : kModes) {
        for (int column = 0; column < 4; ++column) {
            for (char key : kKeys[column]) {
                SCOPED_TRACE(std::string(mode.name) + " key " + key);
                PianoBoard* b = begin(mode);
                const int black = startColumn(b);
                ASSERT_GE(black, 0);
                eng::Sprite* row = b->start_label->getParent() == nullptr
                                       ? nullptr
                                       : static_cast<eng::Sprite*>(b->start_label->getParent());
                ASSERT_TRUE(row);
                const int first = [&] {
                    for (int k = 1; k <= 4 * b->rules().rows; ++k)
                        if (b->tile[k] == row) return k - (k - 1) % 4;
                    return 0;
                }();
                const Action action = playkeys::actionForChar(key);
                const auto at = playkeys::tapPoint(action);
                ASSERT_TRUE(at.has_value());
                const eng::Vec2 centre = viewCentre(b->tile[first + column]);
                EXPECT_NEAR(at->x, centre.x, 0.5f);
                EXPECT_NEAR(at->y, centre.y, 0.5f);

                EXPECT_TRUE(playkeys::press(action));
                EXPECT_TRUE(b->started);
                if (column == black) {
                    EXPECT_FALSE(b->isLost());
                    EXPECT_EQ(notes(), 1);
                } else {
                    EXPECT_TRUE(b->isLost()) << "a white tile under the key loses";
                    EXPECT_EQ(notes(), 0);
                    EXPECT_EQ(effects("gameover.mp3"), 1);
                }
            }
        }
    }
}

// After the first tap the keys follow the lowest row that still holds an unplayed black tile:
// playing that row's column each time never loses.
TEST_F(PlayKeysTest, KeysFollowTheRowInPlayThroughAGame) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        PianoBoard* b = begin(mode);
        for (int i = 0; i < 12; ++i) {
            // A gliding board brings its next row into the window by itself.
            ASSERT_TRUE(hands::waitFor([&] {
                const int c = i == 0 ? startColumn(b) : lowestBlackColumn(b);
                return c >= 0 && playkeys::tapPoint(playkeys::actionForChar(kKeys[c][0]));
            })) << "tap "
                << i;
            const int column = i == 0 ? startColumn(b) : lowestBlackColumn(b);
            ASSERT_TRUE(playkeys::press(playkeys::actionForChar(kKeys[column][i % 2]))) << i;
            ASSERT_FALSE(b->isLost()) << "tap " << i;
        }
        EXPECT_EQ(notes(), 12);
    }
}

// A result popup takes the column keys from the board; Enter is its replay button.
TEST_F(PlayKeysTest, EnterOnTheResultPopupReplaysAndColumnKeysPlayNothingThere) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        PianoBoard* b = begin(mode);
        EXPECT_FALSE(playkeys::tapPoint(Action::Replay).has_value()) << "no popup yet";
        const int white = (startColumn(b) + 1) % 4;
        playkeys::press(playkeys::actionForChar(kKeys[white][0]));
        ASSERT_TRUE(b->isLost());
        EXPECT_FALSE(playkeys::press(Action::Column1)) << "the input switch is off after a loss";
        ASSERT_TRUE(hands::waitFor([] { return hands::find("replay_button") != nullptr; }, 600));
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(playkeys::tapPoint(playkeys::actionForChar(kKeys[column][0])).has_value());

        ASSERT_TRUE(hands::waitFor([] { return playkeys::press(Action::Replay); }, 600));
        ASSERT_TRUE(hands::waitFor([&] { return hands::board() && hands::board() != b; }, 60) ||
                    (hands::board() && !hands::board()->isLost() && !hands::board()->started));
        EXPECT_EQ(runningScreen(), mode.name);
        PianoBoard* fresh = hands::board();
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh->started);
        EXPECT_FALSE(fresh->isLost());
        EXPECT_EQ(hostCalls("showVideoAd"), 0);
    }
}

// Off the boards the column keys tap nothing.
TEST_F(PlayKeysTest, ColumnKeysTapNothingOffTheBoards) {
    auto scene = eng::Scene::create();
    eng::Director::instance().runWithScene(std::move(scene));
    eng::Director::instance().stepFrame();
    for (char c : {'d', 'f', 'j', 'k', '\r', 'm'})
        EXPECT_FALSE(playkeys::tapPoint(playkeys::actionForChar(c)).has_value()) << c;
    EXPECT_EQ(playkeys::actionForChar('x'), Action::None);
}

}  // namespace
