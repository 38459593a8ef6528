// Arcade and Alert: the gliding board, its miss rule, its points, Alert's decoys and the
// two separate best scores.
#include <algorithm>
#include <cmath>
#include <set>

#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game_fixture.h"

namespace {

using Factory = std::unique_ptr<eng::Scene> (*)();

// One row per gliding mode. Most tests below loop over kGlides and run the same checks on both
// boards; name labels the failures of a run, and missed is the colour expected on the black tile
// that passed untapped.
struct Glide {
    const char* name;
    Factory factory;
    eng::Color3B missed;
};
const Glide kGlides[] = {{"arcade", &Piano_Arcade::createScene, eng::colors::kYellow},
                         {"alert", &Piano_Alert::createScene, eng::colors::kBlack}};

// The spaces on both sides of the line feed belong to the key, because lookups match byte for
// byte. The tests compare with tr(kMissed) and so do not depend on the language in use.
const char* const kMissed = "Don't let any black \n tile left untapped";

// The helpers are static and take the board or a tile as an argument, so one test can build
// several boards in turn.
class GlideTest : public GameTest {
protected:
    // The tests read score through this cast for Alert boards too, so it relies on those boards
    // being Piano_Arcade objects. For a board of another type the result is null and must not be
    // dereferenced.
    static Piano_Arcade* game(PianoBoard* b) { return dynamic_cast<Piano_Arcade*>(b); }
    /// How much of the tile's height is inside the window, 0 to 1.
    static float shownFraction(const eng::Sprite* t) {
        // Both edges are converted to world coordinates and clipped to a window 1024 points high.
        // A tile 330 high whose bottom is at -165 has its top at 165, so 165 of 330 points show
        // and the result is 0.5.
        const eng::Size s = t->getContentSize();
        const float bottom = t->convertToWorldSpace({0, 0}).y;
        const float top = t->convertToWorldSpace({0, s.height}).y;
        const float inside = std::min(top, 1024.0f) - std::max(bottom, 0.0f);
        // A tile wholly above or below the window gives a negative overlap, which the clamp turns
        // into 0.
        return std::max(0.0f, inside) / (top - bottom);
    }
    static bool onScreen(const eng::Sprite* t) {
        // The centre decides, so the playing loops do not tap a tile of which only an edge has
        // come into view.
        float y = viewCentre(t).y;
        return y > 0 && y < 1024;
    }
    /// Index of the black tile of the row starting at first (0 if none).
    static int blackOfRow(PianoBoard* b, int first) {
        // Rows are four consecutive indices starting at 1, 5, 9 and so on up to 25. No row
        // contains index 0, which leaves 0 free to mean that no black was found.
        for (int k = first; k < first + 4; ++k)
            if (isBlack(b->tile[k])) return k;
        return 0;
    }
    /// Follows tile[5] down the board across wraps (a wrap jumps up by seven rows).
    struct Travel {
        float last = 0;
        double down = 0;
        void start(const eng::Sprite* t) { last = t->getPositionY(); }
        void step(const eng::Sprite* t) {
            float dy = t->getPositionY() - last;
            // A wrap lifts the tile by 7 * 330 = 2310. With a glide of about 15 points in the same
            // frame dy is 2295, and taking 2310 off leaves the true step of -15. The limit of 1000
            // lies far from both kinds of step.
            if (dy > 1000) dy -= 7 * 330;
            down -= dy;
            last = t->getPositionY();
        }
    };
};

TEST_F(GlideTest, NothingMovesBeforeTheFirstTouchWhichScoresOnTheStartTile) {
    for (const Glide& g : kGlides) {
        SCOPED_TRACE(g.name);
        // SetUp runs again for each mode, on top of the call gtest has already made, so that every
        // board begins from a fresh fixture.
        SetUp();
        PianoBoard* b = start(g.factory);
        const auto built = positions(b);
        // At ten ticks per 222 frames, 120 frames cover more than five ticks. A board that started
        // by itself would have moved several rows by then.
        frames(120);
        EXPECT_TRUE(positions(b) == built);

        auto* startTile = static_cast<eng::Sprite*>(b->start_label->getParent());
        ASSERT_TRUE(tap(startTile));
        EXPECT_EQ(game(b)->score, 1);
        EXPECT_EQ(text(b->score_label), "1");
        EXPECT_FALSE(b->start_label->isVisible());
        // Tag 200 marks a tile that has been hit. The playing loops below look for tag 100, so
        // they pass over such a tile.
        EXPECT_EQ(startTile->getTag(), 200);
        EXPECT_EQ(startTile->getColor(), (eng::Color3B{128, 128, 128}));
        EXPECT_EQ(startTile->getOpacity(), 254);
        EXPECT_TRUE(positions(b) == built) << "the hit itself does not move the board";
        ASSERT_TRUE(tap(startTile));
        EXPECT_EQ(text(b->score_label), "2") << "a grey tile still scores";
    }
}

TEST_F(GlideTest, BoardGlidesOneRowPerTickWithoutEverSpeedingUp) {
    for (const Glide& g : kGlides) {
        SCOPED_TRACE(g.name);
        SetUp();
        PianoBoard* b = start(g.factory);
        tap(static_cast<eng::Sprite*>(b->start_label->getParent()));
        Travel travel;
        travel.start(b->tile[5]);
        double windowStart = 0;
        double early = 0, late = 0;
        // An automatic player taps every tile with tag 100 as soon as its centre is on screen.
        // Travel must be stepped after each single frame, since it can only undo one wrap per
        // step.
        for (int f = 1; f <= 2400; ++f) {
            frames(1);
            travel.step(b->tile[5]);
            for (eng::Sprite* t : b->tile)
                if (t && t->getTag() == 100 && onScreen(t)) tap(t);
            // Both windows are 222 frames long, 100 to 322 and 2100 to 2322, so equal distances
            // mean equal speed. They can share windowStart because the first is read out long
            // before frame 2100 overwrites it.
            if (f == 100 || f == 2100) windowStart = travel.down;
            if (f == 322) early = travel.down - windowStart;
            if (f == 2322) late = travel.down - windowStart;
        }
        // A miss would stop the glide and make the distances meaningless, so this is checked first
        // and ends the test.
        ASSERT_EQ(text(b->status_label), "") << "the player kept up";
        // 222 frames are 3.7 s: ten ticks of 330 points, give or take one frame's glide.
        EXPECT_NEAR(early, 3300, 30);
        EXPECT_NEAR(late, 3300, 30);
        EXPECT_GT(game(b)->score, 50);
    }
}

TEST_F(GlideTest, AnUntappedOpeningBlackTileEndsTheGameWhenItPasses) {
    for (const Glide& g : kGlides) {
        for (uint64_t seed : {1, 2, 3, 4, 5, 6}) {
            SCOPED_TRACE(std::string(g.name) + " seed " + std::to_string(seed));
            SetUp();
            // The seed must be set before start(), because the opening blacks are already in place
            // when it returns.
            eng::seedRandom(seed);
            PianoBoard* b = start(g.factory);
            const int row2Black = blackOfRow(b, 5);
            ASSERT_GT(row2Black, 0);
            tap(static_cast<eng::Sprite*>(b->start_label->getParent()));

            // Row 1 wraps and is refilled at tick 3; row 2's black passes at tick 4.
            ASSERT_LT(framesUntil([b] { return !text(b->status_label).empty(); }, 200), 200);
            EXPECT_EQ(text(b->status_label), tr(kMissed));
            // Row 1 has wrapped to the top without ending the game, as its black was the start
            // tile tapped above. The miss therefore belongs to row 2.
            for (int k = 1; k <= 4; ++k) EXPECT_GT(b->tile[k]->getPositionY(), 1000) << k;
            EXPECT_EQ(b->tile[row2Black]->getColor(), g.missed);
            EXPECT_EQ(effects("gameover.mp3"), 0) << "a miss makes no sound";
            EXPECT_EQ(hostCalls("showFullAd"), 1);
            EXPECT_FALSE(eng::isInputEnabled());

            // Both variables keep the first frame at which their event is seen. Counting from 1
            // lets 0 stand for "not yet".
            int inputBack = 0, popupAt = 0;
            for (int f = 1; f <= 90; ++f) {
                frames(1);
                if (!inputBack && eng::isInputEnabled()) inputBack = f;
                if (!popupAt && b->popup()->popup_layer) popupAt = f;
            }
            EXPECT_EQ(inputBack, 60);
            EXPECT_EQ(popupAt, 60);
            // The miss stops the tick's glide, so the step back brings the missed tile one
            // row up from where it was missed, into the player's sight.
            EXPECT_NEAR(b->tile[row2Black]->getPositionY(), -40, 4);
            EXPECT_GE(shownFraction(b->tile[row2Black]), 0.5f);
            // The board stays a board: every tile on a row slot one row above the last tick's.
            for (eng::Sprite* t : b->tile) {
                if (!t) continue;
                // Row slots lie at 290 + 330 * n, so -40 gives -1 and 2270 gives 6. The tolerance
                // of 0.02 rows is 6.6 points.
                const float row = (t->getPositionY() - 290) / 330;
                EXPECT_NEAR(row, std::round(row), 0.02f) << t->getName();
                EXPECT_GE(t->getPositionY(), -41) << t->getName();
                EXPECT_LE(t->getPositionY(), 2270.5f) << t->getName();
            }
            EXPECT_EQ(text(b->popup()->score_value), "1");
            EXPECT_EQ(hostCalls("submitScore"), 1);
        }
    }
}

TEST_F(GlideTest, AMissInTheFirstColumnLeavesTheRowAboveAlone) {
    // A tap since the last wrap asks for a refill; the row whose first tile is missed is
    // not refilled, and its other tiles must not start one that runs into the next row.
    int played = 0;
    // Seeds are tried until three boards have row 2's black in its first column. Other boards are
    // skipped without counting, and the check on played after the loop keeps the test from passing
    // with too few boards.
    for (uint64_t seed = 1; seed <= 40 && played < 3; ++seed) {
        SetUp();
        eng::seedRandom(seed);
        PianoBoard* b = start(&Piano_Arcade::createScene);
        if (blackOfRow(b, 5) != 5) continue;  // row 2's black in the first column
        SCOPED_TRACE("seed " + std::to_string(seed));
        ++played;
        const int row3Black = blackOfRow(b, 9);
        ASSERT_GT(row3Black, 0);
        tap(static_cast<eng::Sprite*>(b->start_label->getParent()));
        // Row 1 wraps at tick 3; then row 3's black is tapped before row 2's passes.
        ASSERT_LT(framesUntil([b] { return b->tile[1]->getPositionY() > 1000; }, 200), 200);
        // This tap is what asks for the refill. Without it the unchanged colours of row 3 would
        // prove nothing.
        ASSERT_TRUE(tap(b->tile[row3Black]));
        ASSERT_EQ(b->tile[row3Black]->getTag(), 200);
        // The snapshot covers all four tiles of row 3, since a refill may recolour any of them and
        // not only the black one.
        const auto row3Colors = [b] {
            std::vector<eng::Color3B> c;
            for (int k = 9; k <= 12; ++k) c.push_back(b->tile[k]->getColor());
            return c;
        };
        const auto before = row3Colors();
        ASSERT_LT(framesUntil([b] { return !text(b->status_label).empty(); }, 200), 200);
        EXPECT_EQ(text(b->status_label), tr(kMissed));
        EXPECT_EQ(b->tile[5]->getColor(), eng::colors::kYellow);
        EXPECT_TRUE(row3Colors() == before) << "row 3 was refilled by row 2's pass";
        EXPECT_EQ(b->tile[row3Black]->getTag(), 200);
    }
    EXPECT_EQ(played, 3);
}

TEST_F(GlideTest, AnUntappedRefilledBlackTileEndsTheGameToo) {
    for (const Glide& g : kGlides) {
        SCOPED_TRACE(g.name);
        SetUp();
        PianoBoard* b = start(g.factory);
        // The set holds pointers rather than positions or colours, so the opening tiles can still
        // be recognised after they wrap and are repainted.
        std::set<eng::Sprite*> opening;
        for (eng::Sprite* t : b->tile)
            if (isBlack(t)) opening.insert(t);
        ASSERT_EQ(opening.size(), 7u);
        tap(static_cast<eng::Sprite*>(b->start_label->getParent()));

        std::set<eng::Sprite*> tapped;
        int ended = 0;
        // Row 1 is refilled at tick 3 and needs seven more ticks to come down again, so it passes
        // at about tick 10, or frame 222. The limit of 900 leaves ample room.
        for (int f = 1; f <= 900 && !ended; ++f) {
            frames(1);
            // A tile already in tapped is not tapped again, even if its row has wrapped and made
            // it black anew. That is how a refilled black gets to pass untapped.
            for (eng::Sprite* t : opening)
                if (!tapped.count(t) && t->getTag() == 100 && onScreen(t) && tap(t))
                    tapped.insert(t);
            if (!text(b->status_label).empty()) ended = f;
        }
        ASSERT_GT(ended, 0) << "a refilled black tile passed untapped";
        EXPECT_EQ(text(b->status_label), tr(kMissed));
        EXPECT_EQ(tapped.size(), 6u) << "every opening tile but the start tile was tapped";
        // Row 1, refilled first, passes first. Its wrap whitens the row before the miss
        // test reaches the missed tile, so only Arcade's yellow tells it apart.
        if (g.missed == eng::colors::kYellow) {
            int yellow = 0, inRow1 = 0;
            for (int k = 1; k <= 28; ++k) {
                bool y = b->tile[k]->getColor() == eng::colors::kYellow;
                // The bool adds 0 or 1. The first sum covers the whole board and the second only
                // tiles 1 to 4, so 1 and 1 together mean that the single yellow tile lies in row
                // 1.
                yellow += y;
                inRow1 += y && k <= 4;
            }
            EXPECT_EQ(yellow, 1);
            EXPECT_EQ(inRow1, 1);
        }
    }
}

TEST_F(GlideTest, AlertDecoysSitOnlyLeftmostBesideAnotherColumnsBlack) {
    // The counters are references, so calls for many boards add up in the same totals.
    auto checkRows = [](PianoBoard* b, int& eligible, int& red) {
        for (int first = 1; first <= 25; first += 4) {
            int black = 0;
            for (int k = first; k < first + 4; ++k)
                if (isBlack(b->tile[k])) black = k;
            for (int k = first + 1; k < first + 4; ++k)
                EXPECT_NE(b->tile[k]->getColor(), eng::colors::kRed) << "tile " << k;
            // Eligible is a row whose leftmost tile is not its black one. A row in which isBlack
            // finds nothing leaves black at 0 and counts as well.
            if (black != first) {
                ++eligible;
                red += b->tile[first]->getColor() == eng::colors::kRed;
            } else {
                EXPECT_NE(b->tile[first]->getColor(), eng::colors::kRed) << "tile " << first;
            }
        }
    };
    int eligible = 0, red = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        SetUp();
        eng::seedRandom(seed);
        checkRows(start(&Piano_Alert::createScene), eligible, red);
    }
    // Thirty boards of seven rows give 210 rows. With 160 of them eligible, the red count would
    // have to lie strictly between 40 and 120, which leaves wide room for chance.
    EXPECT_GT(red, eligible / 4);
    EXPECT_LT(red, eligible * 3 / 4);

    // Refilled rows follow the same rule, and a refill clears an old decoy first.
    SetUp();
    PianoBoard* b = start(&Piano_Alert::createScene);
    tap(static_cast<eng::Sprite*>(b->start_label->getParent()));
    int refillEligible = 0, refillRed = 0;
    for (int f = 1; f <= 1500; ++f) {
        frames(1);
        // The player goes by tag and not by colour. A decoy carrying tag 100 would be tapped and
        // end the game, which the status check after the loop would show.
        for (eng::Sprite* t : b->tile)
            if (t && t->getTag() == 100 && onScreen(t)) tap(t);
        // A tick lasts about 22 frames, so checking every 23rd looks at the board roughly once per
        // tick, 65 times in all.
        if (f % 23 == 0) checkRows(b, refillEligible, refillRed);
    }
    ASSERT_EQ(text(b->status_label), "");
    EXPECT_GT(refillRed, 0);
}

TEST_F(GlideTest, TappingARedDecoyLosesLikeAWhiteTile) {
    PianoBoard* b = nullptr;
    // The loop stops at the first seed that puts a decoy on tile 1. If none does, b is the last
    // board built and the assertion below stops the test.
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        SetUp();
        eng::seedRandom(seed);
        b = start(&Piano_Alert::createScene);
        if (b->tile[1]->getColor() == eng::colors::kRed) break;
    }
    ASSERT_EQ(b->tile[1]->getColor(), eng::colors::kRed);
    events.clear();
    ASSERT_TRUE(tap(b->tile[1]));
    EXPECT_EQ(effects("gameover.mp3"), 1);
    EXPECT_EQ(text(b->status_label), tr("Do Not Touch White Tile"));
    EXPECT_EQ(b->tile[1]->getColor(), eng::colors::kRed);
    // A wrong tap brings the popup after 48 frames, sooner than the 60 frames that follow a miss.
    EXPECT_EQ(framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120), 48);
}

TEST_F(GlideTest, EachModeKeepsItsOwnBestAndNeverRewritesAnEqualOne) {
    struct Case {
        const char* name;
        Factory factory;
        const char* key;
        const char* otherKey;
        int stored;
        int points;
        bool written;
        const char* best;
    } cases[] = {
        {"arcade beats", &Piano_Arcade::createScene, "Arcade_best_score", "Alert_best_score", 2, 3,
         true, "3"},
        {"alert beats", &Piano_Alert::createScene, "Alert_best_score", "Arcade_best_score", 2, 3,
         true, "3"},
        {"arcade equal", &Piano_Arcade::createScene, "Arcade_best_score", "Alert_best_score", 3, 3,
         false, "3"},
        {"alert equal", &Piano_Alert::createScene, "Alert_best_score", "Arcade_best_score", 3, 3,
         false, "3"},
        {"arcade below", &Piano_Arcade::createScene, "Arcade_best_score", "Alert_best_score", 5, 3,
         false, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        presetInt(c.key, c.stored);
        // The other mode's best is preset to 1, below every score played here, so a mode that
        // wrote to the wrong key would have a reason to do so and be noticed.
        presetInt(c.otherKey, 1);
        PianoBoard* b = start(c.factory);
        auto* startTile = static_cast<eng::Sprite*>(b->start_label->getParent());
        // A hit tile goes on scoring, so repeated taps on the start tile reach the wanted score
        // without running a frame.
        for (int i = 0; i < c.points; ++i) tap(startTile);
        tap(plainTileAt(b, 290));
        // Clearing here, after the wrong tap, limits the counts to what happens between that tap
        // and the popup.
        events.clear();
        framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120);
        EXPECT_EQ(storeWrites(c.key), c.written ? 1 : 0);
        EXPECT_EQ(storeWrites(c.otherKey), 0);
        EXPECT_EQ(store().getInteger(c.otherKey), 1);
        EXPECT_EQ(text(b->popup()->best_value), c.best);
        EXPECT_EQ(text(b->popup()->score_value), std::to_string(c.points));
        EXPECT_EQ(lastHostArgs("submitScore"), std::vector<double>{double(c.points)});
        EXPECT_EQ(hostCalls("Submit_Score"), 0);
    }
}

}  // namespace
