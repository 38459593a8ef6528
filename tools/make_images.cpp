// Writes every image of the game into a folder. The output depends only on this
// code and the font file, so running it twice gives byte-identical PNGs.
//
//   make_images <output folder> <font file>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "images.h"

namespace art {

const std::vector<ImageRecipe>& allImages() {
    static const std::vector<ImageRecipe> images = {
        {"White_tile.png", 192, 330, drawWhiteTile},
        {"White_Piano_tile.png", 192, 331, drawWhiteTile},
        {"Black_line.png", 4, 1400, drawBlackLine},
        {"Plain.png", 8, 8, drawPlain},
        {"Main_screen_play.png", 200, 200, drawPlay},
        {"Main_screen_share.png", 120, 120, drawShare},
        {"Main_screen_more.png", 132, 132, drawMore},
        {"Main_screen_rate-us.png", 120, 120, drawRateUs},
        {"Main_screen_sound-on.png", 120, 120, drawSoundOn},
        {"Main_screen_sound-off.png", 120, 120, drawSoundOff},
        {"Video_Ad.png", 132, 132, drawVideoAd},
        {"leaderboard.png", 120, 120, drawLeaderboard},
        {"Level_lock.png", 384, 330, drawLock},
        {"COMPLETE_SCREEN_menu.png", 120, 120, drawMenu},
        {"COMPLETE_SCREEN_replay.png", 120, 120, drawReplay},
        {"FaceBook_sharing.png", 120, 120, drawFacebook},
        {"Twitter_sharing.png", 120, 120, drawTwitter},
        {"black_bg.png", 768, 1024, drawShade},
        {"rate_popup.png", 600, 440, drawRatePanel},
        {"rateus_button.png", 220, 90, drawRateButton},
        {"cancel.png", 220, 90, drawCancelButton},
        {"Piano_bg_1.png", 768, 1300, drawBackground1},
        {"Piano_bg_2.png", 768, 1300, drawBackground2},
        {"Piano_bg_3.png", 768, 1300, drawBackground3},
        {"Piano_bg_4.png", 768, 1300, drawBackground4},
        // Sharper copies of the board pictures for tall windows: a 1440x3120 board shows
        // a picture 1440 x 3367 pixels, 2.6 pixels a point.
        {"hd/Piano_bg_1.png", 768, 1300, drawBackground1, 2.6f},
        {"hd/Piano_bg_2.png", 768, 1300, drawBackground2, 2.6f},
        {"hd/Piano_bg_3.png", 768, 1300, drawBackground3, 2.6f},
        {"hd/Piano_bg_4.png", 768, 1300, drawBackground4, 2.6f},
        {"Game_1.png", 380, 380, drawCard1},
        {"Game_2.png", 380, 380, drawCard2},
        {"Game_3.png", 380, 380, drawCard3},
        {"Game_4.png", 380, 380, drawCard4},
        // The window's icon, the page's favicon and the installed web app's icons.
        {"icons/quaverly-32.png", 32, 32, drawAppIcon},
        {"icons/quaverly-192.png", 192, 192, drawAppIcon},
        {"icons/quaverly-256.png", 256, 256, drawAppIcon},
        {"icons/quaverly-512.png", 512, 512, drawAppIcon},
        {"icons/quaverly-maskable-512.png", 512, 512, drawMaskableAppIcon},
    };
    return images;
}

}  // namespace art

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <font file>\n", argv[0]);
        return 2;
    }
    std::string outDir = argv[1];
    std::error_code made;
    std::filesystem::create_directories(outDir + "/hd", made);
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "IMAGES: cannot start the font renderer: %s\n", TTF_GetError());
        return 1;
    }
    art::Fonts fonts{TTF_OpenFont(argv[2], 44), TTF_OpenFont(argv[2], 30)};
    if (!fonts.title || !fonts.caption) {
        std::fprintf(stderr, "IMAGES: cannot open font %s: %s\n", argv[2], TTF_GetError());
        return 1;
    }
    int failures = 0;
    for (const art::ImageRecipe& recipe : art::allImages()) {
        art::Canvas canvas(recipe.width, recipe.height, recipe.scale);
        recipe.draw(canvas, fonts);
        std::string path = outDir + "/" + recipe.file;
        std::error_code ignored;  // a folder that cannot be made shows as the write failing
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        if (!canvas.savePng(path)) {
            std::fprintf(stderr, "IMAGES: cannot write %s: %s\n", path.c_str(), IMG_GetError());
            ++failures;
        }
    }
    TTF_CloseFont(fonts.title);
    TTF_CloseFont(fonts.caption);
    TTF_Quit();
    return failures == 0 ? 0 : 1;
}
