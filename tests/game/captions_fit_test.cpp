// Every caption and board text stays inside its button, its tile or the window, in every
// language file: the screens are built as a player on that language sees them (with the
// language's own smaller captions), each text is given that file's wording, and its box is
// measured where it is drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_time.h"
#include "game_fixture.h"
#include "menus/main_level_screen.h"
#include "menus/main_screen.h"

namespace {

struct LanguageFile {
    const char* file;
    const char* device;  // the device language that reads it ("en" where the query has none)
};
const LanguageFile kLanguageFiles[] = {
    {"English.json", "en"},  {"Chinese.json", "zh"},   {"French.json", "fr"},
    {"Italian.json", "it"},  {"German.json", "de"},    {"Spanish.json", "es"},
    {"Dutch.json", "nl"},    {"Russian.json", "ru"},   {"Korian.json", "ko"},
    {"Japanese.json", "ja"}, {"Hungarian.json", "hu"}, {"Portuguese.json", "pt"},
    {"Arebic.json", "ar"},   {"Hindi.json", "en"},
};

/// A rectangle in some node's content space, y up.
struct Box {
    float left, bottom, right, top;
    bool inside(const Box& o) const {
        return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top;
    }
    bool overlaps(const Box& o) const {
        return left < o.right && o.left < right && bottom < o.top && o.bottom < top;
    }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.left << ", " << b.bottom << " .. " << b.right << ", " << b.top << "]";
}

/// node's content rectangle as drawn, in space's content coordinates (the design space when
/// space is null).
Box boxIn(const eng::Node* node, const eng::Node* space) {
    const eng::Size s = node->getContentSize();
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (eng::Vec2 corner : {eng::Vec2{0, 0}, eng::Vec2{s.width, 0}, eng::Vec2{0, s.height},
                             eng::Vec2{s.width, s.height}}) {
        eng::Vec2 p = node->convertToWorldSpace(corner);
        if (space) p = space->convertToNodeSpace(p);
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.bottom = std::min(b.bottom, p.y);
        b.top = std::max(b.top, p.y);
    }
    return b;
}

/// Whether a caption's box lies on its disc icon (the disc of tools/icons.cpp: centred a
/// little above the middle, radius 0.455 of the image) and clear of the icon's small glyph:
/// the camera above the caption (its lower edge 0.366 radii above the centre) or the dots
/// below it (their top 0.72 radii below the centre).
enum class Glyph { CameraAbove, DotsBelow };
bool onDisc(const Box& b, const eng::Node* icon, Glyph glyph) {
    const float size = icon->getContentSize().width;
    const float cx = size / 2, cy = size * (1 - 0.485f), r = size * 0.455f;
    for (eng::Vec2 corner : {eng::Vec2{b.left, b.bottom}, eng::Vec2{b.right, b.bottom},
                             eng::Vec2{b.left, b.top}, eng::Vec2{b.right, b.top}}) {
        const float dx = corner.x - cx, dy = corner.y - cy;
        if (dx * dx + dy * dy > r * r) return false;
    }
    return glyph == Glyph::CameraAbove ? b.top <= cy + 0.366f * r : b.bottom >= cy - 0.72f * r;
}

class CaptionsFitTest : public GameTest {
protected:
    /// Builds the world for one language file and reads its texts.
    bool useLanguage(const LanguageFile& lang) {
        SetUp();
        eng::Device::setLanguageOverride(lang.device);
        LanguageManager::resetForTests();
        std::ifstream in(std::string(QUAVERLY_ASSET_DIR) + "/" + lang.file, std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        doc_.Parse(json.c_str(), json.size());
        return doc_.IsObject();
    }
    /// The file's wording of key, put on label the way the game shows it.
    void say(eng::Label* label, const char* key) {
        auto it = doc_.FindMember(key);
        ASSERT_TRUE(it != doc_.MemberEnd() && it->value.IsString()) << key;
        label->setString(it->value.GetString());
    }
    static constexpr Box kWindow{8, 0, 760, 1024};  // a little room from the side edges
    rapidjson::Document doc_;
};

TEST_F(CaptionsFitTest, MainScreenCaptionsStayInTheFreeMiddleOfTheirDiscs) {
    for (const LanguageFile& lang : kLanguageFiles) {
        SCOPED_TRACE(lang.file);
        ASSERT_TRUE(useLanguage(lang));
        eng::Director::instance().runWithScene(MainScreen::createScene());
        frames(1);
        auto* main = dynamic_cast<MainScreen*>(runningLayer());
        ASSERT_NE(main, nullptr);
        say(main->more_caption, "MORE \n APPS");
        say(main->video_caption, "Video Ads");
        // The three dots sit below the caption, the camera above it.
        EXPECT_TRUE(onDisc(boxIn(main->more_caption, main->more_button), main->more_button,
                           Glyph::DotsBelow))
            << boxIn(main->more_caption, main->more_button);
        EXPECT_TRUE(onDisc(boxIn(main->video_caption, main->video_button), main->video_button,
                           Glyph::CameraAbove))
            << boxIn(main->video_caption, main->video_button);
    }
}

TEST_F(CaptionsFitTest, ModeCaptionsStayInsideTheirButtonsAndClearOfThePadlock) {
    SDL_Surface* lockRaw = IMG_Load((std::string(QUAVERLY_ASSET_DIR) + "/Level_lock.png").c_str());
    ASSERT_NE(lockRaw, nullptr);
    SDL_Surface* lock = SDL_ConvertSurfaceFormat(lockRaw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(lockRaw);
    auto lockAlpha = [lock](int x, int yUp) {
        const int y = lock->h - 1 - yUp;
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(lock->pixels) + y * lock->pitch);
        return row[x] >> 24;
    };
    for (const LanguageFile& lang : kLanguageFiles) {
        SCOPED_TRACE(lang.file);
        ASSERT_TRUE(useLanguage(lang));
        eng::Director::instance().runWithScene(Main_LevelScreen::createScene());
        frames(1);
        auto* modes = dynamic_cast<Main_LevelScreen*>(runningLayer());
        ASSERT_NE(modes, nullptr);
        const struct {
            const char* key;
            eng::Label* caption;
            int firstTile;
        } buttons[] = {{"Classic", modes->classic_caption, 1},
                       {"Arcade", modes->arcade_caption, 3},
                       {"Time", modes->time_caption, 5},
                       {"Alert", modes->alert_caption, 7},
                       {"Classic Pic", modes->classic_pic_caption, 9},
                       {"Time Pic", modes->time_pic_caption, 11}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.key);
            say(b.caption, b.key);
            const Box left = boxIn(modes->deco_tile[b.firstTile], nullptr);
            const Box right = boxIn(modes->deco_tile[b.firstTile + 1], nullptr);
            const Box button{left.left + 8, left.bottom + 8, right.right - 8, left.top - 8};
            const Box drawn = boxIn(b.caption, nullptr);
            EXPECT_TRUE(drawn.inside(button)) << drawn << " in " << button;
        }
        // No pixel of the padlock lies over the Alert caption.
        const Box inLock = boxIn(modes->alert_caption, modes->lock_sprite);
        int covered = 0;
        for (int y = std::max(0, int(inLock.bottom)); y < std::min(lock->h, int(inLock.top) + 1);
             ++y)
            for (int x = std::max(0, int(inLock.left));
                 x < std::min(lock->w, int(inLock.right) + 1); ++x)
                covered += lockAlpha(x, y) > 0;
        EXPECT_EQ(covered, 0) << "padlock pixels over the caption";
    }
    SDL_FreeSurface(lock);
}

TEST_F(CaptionsFitTest, BoardTextsStayOnTheirTileAndInsideTheWindow) {
    const struct {
        const char* name;
        std::unique_ptr<eng::Scene> (*factory)();
        const char* intro;
    } modes[] = {
        {"classic", &Piano_Classic::createScene, "Tap On The Black Tiles \n As Fast As You Can"},
        {"time", &Piano_Time::createScene, "How many black tiles can \n you tap in 10 seconds"},
        {"arcade", &Piano_Arcade::createScene, "Don't let any black \n tile left untapped"}};
    const char* const messages[] = {"Don't let any black \n tile left untapped",
                                    "Do Not Touch White Tile", "Do Not Touch Image",
                                    "Level Complete", "Time Over"};
    for (const LanguageFile& lang : kLanguageFiles) {
        for (const auto& mode : modes) {
            SCOPED_TRACE(std::string(lang.file) + " " + mode.name);
            ASSERT_TRUE(useLanguage(lang));
            PianoBoard* b = start(mode.factory);
            ASSERT_NE(b, nullptr);
            say(b->intro_label, mode.intro);
            EXPECT_TRUE(boxIn(b->intro_label, nullptr).inside(kWindow))
                << boxIn(b->intro_label, nullptr);
            say(b->start_label, "Start");
            const auto* startTile = b->start_label->getParent();
            const eng::Size tileSize = startTile->getContentSize();
            const Box onTile{10, 10, tileSize.width - 10, tileSize.height - 10};
            EXPECT_TRUE(boxIn(b->start_label, startTile).inside(onTile))
                << boxIn(b->start_label, startTile);
            // The end message grows in to full size over the popup.
            b->status_label->setScale(1);
            for (const char* key : messages) {
                SCOPED_TRACE(key);
                say(b->status_label, key);
                EXPECT_TRUE(boxIn(b->status_label, nullptr).inside(kWindow))
                    << boxIn(b->status_label, nullptr);
            }
        }
    }
}

TEST_F(CaptionsFitTest, PopupCaptionsKeepClearOfItsButtons) {
    for (const LanguageFile& lang : kLanguageFiles) {
        SCOPED_TRACE(lang.file);
        ASSERT_TRUE(useLanguage(lang));
        presetFloat("best_score", 100.0f);
        PianoBoard* b = start(&Piano_Classic::createScene);
        frames(60);
        ASSERT_TRUE(tap(plainTileAt(b, 290)));
        ASSERT_LT(framesUntil(
                      [b] {
                          return b->popup()->popup_layer &&
                                 b->popup()->popup_layer->getScaleX() == 1.0f;
                      },
                      200),
                  200);
        ResultPopup* p = b->popup();
        say(p->score_caption, "YOUR SCORE");
        say(p->best_caption, "BEST SCORE");
        say(p->video_caption, "Video Ads");
        p->score_value->setString("999.9");
        p->best_value->setString("100");
        const Box level = boxIn(p->level_button, nullptr);
        const Box replay = boxIn(p->replay_button, nullptr);
        const Box facebook = boxIn(p->facebook_button, nullptr);
        const Box twitter = boxIn(p->twitter_button, nullptr);
        // Left of the two buttons on the right, inside the window, clear of every button.
        const Box column{kWindow.left, 0, level.left - 8, 1024};
        for (eng::Label* label :
             {p->score_caption, p->score_value, p->best_caption, p->best_value}) {
            SCOPED_TRACE(label->getName());
            const Box drawn = boxIn(label, nullptr);
            EXPECT_TRUE(drawn.inside(column)) << drawn;
            for (const Box& button : {level, replay, facebook, twitter})
                EXPECT_FALSE(drawn.overlaps(button)) << drawn;
        }
        EXPECT_TRUE(
            onDisc(boxIn(p->video_caption, p->video_button), p->video_button, Glyph::CameraAbove))
            << boxIn(p->video_caption, p->video_button);
    }
}

}  // namespace
