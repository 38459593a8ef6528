// The board's light texts read over white tiles in every script, at every window size: in
// the game's own picture, the pixels a label adds over a white tile must stand apart from
// that tile (the label's dark rim against the white), for the label's face and for every
// fallback face alike.
#include <algorithm>
#include <string>

#include "game/piano_classic.h"
#include "game_fixture.h"
#include "tests/game/screen_pixels.h"

namespace {

struct Script {
    const char* name;
    const char* device;  // a device language that reads a file of this script
    const char* text;    // used where the device query has no language for the script
};
const Script kScripts[] = {
    {"Latin", "en", nullptr},    {"Latin (Hungarian)", "hu", nullptr},
    {"Cyrillic", "ru", nullptr}, {"Japanese", "ja", nullptr},
    {"Korean", "ko", nullptr},   {"Chinese", "zh", nullptr},
    {"Arabic", "ar", nullptr},   {"Devanagari", "en", "काली टाइलों पर जितनी\nतेज़ी से हो सके टैप करें"},
};

struct Window {
    int w, h;
};
const Window kWindows[] = {{768, 1024}, {1080, 2340}};

class TextLegibilityTest : public GameTest {
protected:
    /// Of the picture pixels over white tile inside label's box, the share that the label
    /// turns into something a reader can tell from the tile (contrast 4.5 or more).
    static double standsApart(eng::Label* label, const Window& win) {
        label->setVisible(false);
        const Picture tile = Picture::ofRunningScene(win.w, win.h);
        label->setVisible(true);
        const Picture shown = Picture::ofRunningScene(win.w, win.h);
        if (!tile.valid() || !shown.valid()) return -1;
        const PixelBox box = shown.boxOf(label);
        int white = 0, apart = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const Rgb behind = tile.at(x, y);
                if (behind.luminance() < 0.8) continue;  // not over a white tile
                ++white;
                apart += contrast(shown.at(x, y), behind) >= 4.5;
            }
        return white > 0 ? static_cast<double>(apart) / white : -1;
    }
};

TEST_F(TextLegibilityTest, BoardTextsStandApartFromWhiteTilesInEveryScript) {
    for (const Script& script : kScripts) {
        for (const Window& win : kWindows) {
            SCOPED_TRACE(std::string(script.name) + " at " + std::to_string(win.w) + "x" +
                         std::to_string(win.h));
            SetUp();
            eng::Device::setLanguageOverride(script.device);
            LanguageManager::resetForTests();
            PianoBoard* b = start(&Piano_Classic::createScene);
            ASSERT_NE(b, nullptr);
            if (script.text) b->intro_label->setString(script.text);
            // The instruction sits on the third row, mostly white tiles.
            const double intro = standsApart(b->intro_label, win);
            EXPECT_GE(intro, 0.15) << "instruction";

            ASSERT_TRUE(tap(lowestBlack(b)));
            b->score_label->setString("12.3");
            const double score = standsApart(b->score_label, win);
            EXPECT_GE(score, 0.15) << "running score";
        }
    }
}

}  // namespace
