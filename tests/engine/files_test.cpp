/*
 * Checks how asset names become files on disk, and how the game's own files are locked and set
 * aside. The engine tests share a fixture with two scratch folders, a root and an extra search
 * path, holding images that are no more than a PNG header. Sprites and buttons made from them show
 * that size and failure are settled from those few bytes. The lock tests need no engine: they work
 * on plain files in a folder of their own.
 */
#include "engine/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine_test_util.h"

using enginetest::EngineTest;
using enginetest::TempDir;

namespace {

// Just the signature and the IHDR chunk: all a size query reads.
std::string pngHeader(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the text begins with zero bytes, which would otherwise end it at
    // once. 0x0d is the chunk's length, 13: four bytes each for width and height, and the five
    // added last.
    s += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h}) {
        // Highest byte first, as PNG stores its numbers: 330 is 0x14a and becomes 00 00 01 4a.
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
    }
    s += std::string("\x08\x06\0\0\0", 5);
    return s;
}

class FilesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::create_directories(root.file("fonts"));
        std::filesystem::create_directories(extra.path());
        write(root.file("White_tile.png"), pngHeader(192, 330));
        write(root.file("fonts/Marker Felt.ttf"), "font");
        write(extra.file("only_extra.png"), pngHeader(4, 1400));
        // The same name in both folders with different sizes, so a size of 1x1 would show that the
        // wrong folder was searched first.
        write(extra.file("White_tile.png"), pngHeader(1, 1));
        // Longer than the 29 bytes pngHeader makes, so it is the signature that fails and not the
        // length.
        write(root.file("not_a_png.png"), "GIF89a and then some more bytes");
        // Headers that claim more pixels than the game will ever decode.
        write(root.file("square_bomb.png"), pngHeader(65535, 65535));
        write(root.file("largest_int.png"), pngHeader(2147483647, 2147483647));
        write(root.file("one_long_row.png"), pngHeader(100000, 1));
        write(root.file("just_too_many.png"), pngHeader(4097, 4096));
        eng::FileUtils::instance().setAssetRoot(root.path());
        eng::FileUtils::instance().addSearchPath(extra.path());
    }
    void TearDown() override {
        eng::FileUtils::instance().setAssetRoot("");
        EngineTest::TearDown();
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    TempDir root, extra;
};

TEST_F(FilesTest, NamesResolveThroughTheSearchPathInOrder) {
    auto& f = eng::FileUtils::instance();
    EXPECT_EQ(f.fullPathFor("White_tile.png"), root.file("White_tile.png"));  // root wins
    EXPECT_EQ(f.fullPathFor("only_extra.png"), extra.file("only_extra.png"));
    EXPECT_EQ(f.fullPathFor("fonts/Marker Felt.ttf"), root.file("fonts/Marker Felt.ttf"));
    EXPECT_EQ(f.readText("fonts/Marker Felt.ttf"), std::optional<std::string>("font"));
    EXPECT_EQ(f.readText("missing.json"), std::nullopt);
    EXPECT_FALSE(f.exists("fonts"));  // a folder is not a file
}

TEST_F(FilesTest, NamesCannotLeaveTheAssetFolders) {
    auto& f = eng::FileUtils::instance();
    // The second and third names lead to a tile that is really there, the third without leaving
    // the root, so a name is refused for its form and not for where it ends. A refused name reads
    // as a missing one: an empty path and no text.
    const std::string escapes[] = {
        root.file("White_tile.png"),  // absolute
        "../" + std::filesystem::path(root.path()).filename().string() + "/White_tile.png",
        "fonts/../White_tile.png",
        "",
    };
    for (const auto& name : escapes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.fullPathFor(name), "");
        EXPECT_EQ(f.readText(name), std::nullopt);
    }
}

TEST_F(FilesTest, SpritesTakeTheirSizeFromTheImageHeader) {
    auto tile = eng::Sprite::create("White_tile.png");
    EXPECT_TRUE(tile->isImageValid());
    EXPECT_EQ(tile->getContentSize(), (eng::Size{192, 330}));
    EXPECT_EQ(tile->getAnchorPoint(), (eng::Vec2{0.5f, 0.5f}));
    tile->setImage("only_extra.png");
    EXPECT_EQ(tile->getContentSize(), (eng::Size{4, 1400}));
    EXPECT_EQ(tile->getImage(), "only_extra.png");
    EXPECT_TRUE(logs.empty());
}

TEST_F(FilesTest, ImageButtonsTakeTheirSizeFromTheNormalImage) {
    auto b = eng::ImageButton::create("White_tile.png", "only_extra.png", nullptr);
    EXPECT_EQ(b->getContentSize(), (eng::Size{192, 330}));
    EXPECT_EQ(b->currentImage(), "White_tile.png");
    b->setSelected(true);
    EXPECT_EQ(b->currentImage(), "only_extra.png");
    EXPECT_EQ(b->getContentSize(), (eng::Size{192, 330}));

    // An empty second image means the button looks the same when selected; it is not logged as a
    // missing file.
    auto plain = eng::ImageButton::create("White_tile.png", "", nullptr);
    plain->setSelected(true);
    EXPECT_EQ(plain->currentImage(), "White_tile.png");
    EXPECT_TRUE(logs.empty());
}

TEST_F(FilesTest, AnUnloadableImageLogsOnceAndBecomesAPlaceholder) {
    struct Case {
        const char* file;
        const char* why;
    };
    // 100000x1 is only 100,000 pixels, far below the 16,777,216 of the 4096x4096 image allowed at
    // the end, so a side can be too long by itself. 65535x65535 is 4,294,836,225, more than a
    // signed 32-bit product can hold.
    const Case cases[] = {
        {"missing.png", "no such file"},
        {"not_a_png.png", "not a PNG file"},
        {"square_bomb.png", "65535x65535 pixels, more than"},
        {"largest_int.png", "2147483647x2147483647 pixels, more than"},
        {"one_long_row.png", "100000x1 pixels, more than"},
        {"just_too_many.png", "4097x4096 pixels, more than"},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file);
        logs.clear();
        auto a = eng::Sprite::create(file);
        auto b = eng::Sprite::create(file);
        auto button = eng::ImageButton::create(file, file, nullptr);
        for (const eng::Node* n :
             {static_cast<const eng::Node*>(a.get()), static_cast<const eng::Node*>(b.get()),
              static_cast<const eng::Node*>(button.get())}) {
            EXPECT_EQ(n->getContentSize(), eng::Sprite::kPlaceholderSize);
        }
        EXPECT_FALSE(a->isImageValid());
        // Two sprites and a button asked for the same file, and together they leave one line.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind(std::string("IMAGE: cannot load '") + file + "': " + why, 0), 0u)
            << logs[0];
    }
    // The largest that is allowed still has its size.
    write(root.file("largest_allowed.png"), pngHeader(4096, 4096));
    EXPECT_EQ(eng::Sprite::create("largest_allowed.png")->getContentSize(),
              (eng::Size{4096, 4096}));
}

TEST_F(FilesTest, ExecutableDirIsThisTestsFolder) {
    const std::string dir = eng::executableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "engine_tests"));
}

// The lock every file the game keeps for the player is written under.
TEST(FileLockTest, OneHolderAtATimeAndOnlyWhileItIsTheFileAtItsName) {
    using Result = eng::io::FileLock::Result;
    TempDir dir;
    std::string why;
    // Two locks in one process must still keep each other out, which locks owned by the whole
    // process, such as POSIX fcntl record locks, would not do.
    eng::io::FileLock first, second;
    EXPECT_EQ(first.take(dir.file("later/board.json.lock"), why), Result::NoFolder);
    const std::string lock = dir.file("board.json.lock");
    ASSERT_EQ(first.take(lock, why), Result::Held) << why;
    EXPECT_TRUE(first.stillHeld());
    EXPECT_EQ(second.take(lock, why), Result::InUse);
    // Its file gone: it keeps nobody out any more, and another may take the new one.
    std::filesystem::remove(lock);
    // first never let go, but the file it locked is no longer the one at that name, so holding the
    // lock is not enough.
    EXPECT_FALSE(first.stillHeld());
    EXPECT_EQ(second.take(lock, why), Result::Held) << why;
    first.release();
    std::filesystem::remove(lock);
    // A folder at the lock's own name is Refused with a reason, which is told apart from NoFolder
    // and InUse.
    std::filesystem::create_directory(lock);
    EXPECT_EQ(first.take(lock, why), Result::Refused);
    EXPECT_NE(why, "");
}

// A damaged file set aside: the copy holds what the file held, and only the newest copies
// of the file's own pattern are kept.
TEST(FileLockTest, SetAsideKeepsTheNewestCopiesOfItsOwnPattern) {
    TempDir dir;
    const std::string path = dir.file("board.json");
    std::vector<std::string> made;
    // Each round writes the file anew, since setAside moves the last one away. With two copies
    // kept, four rounds leave copies 2 and 3, and 0 and 1 are gone.
    for (int i = 0; i < 4; ++i) {
        std::ofstream(path) << "damaged " << i;
        std::string aside, why;
        ASSERT_TRUE(eng::io::setAside(path, 2, aside, why)) << why;
        EXPECT_FALSE(std::filesystem::exists(path));
        made.push_back(aside);
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(made[static_cast<std::size_t>(i)]);
        EXPECT_EQ(std::filesystem::exists(made[static_cast<std::size_t>(i)]), i >= 2);
    }
    std::ifstream newest(made.back());
    std::string text((std::istreambuf_iterator<char>(newest)), {});
    EXPECT_EQ(text, "damaged 3");
    std::string aside, why;
    // Having nothing to set aside is a failure with a reason, not a quiet success.
    EXPECT_FALSE(eng::io::setAside(dir.file("missing.json"), 2, aside, why));
    EXPECT_NE(why, "");
}

}  // namespace
