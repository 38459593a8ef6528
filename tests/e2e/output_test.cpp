// What the automation mode writes: node boxes in view pixels, numbers in the engine's float
// form, text that is always UTF-8, and the event record's stamps and pauses.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "runner/automation_events.h"
#include "runner/automation_json.h"
#include "runner/automation_tree.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/trace.h"
#include "engine/utf8.h"

namespace {

using automation::JsonWriter;

// Runs fn against a fresh writer and returns the exact JSON text, copied by length before the
// buffer goes out of scope.
template <class Fn>
std::string written(Fn&& fn) {
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    fn(w);
    return std::string(buf.GetString(), buf.GetSize());
}

// The anchor in the middle makes pos the centre of the box: {200, 300} with size {100, 50} covers
// x 150..250 and y 275..325.
std::unique_ptr<eng::Node> boxNode(eng::Vec2 pos, eng::Size size) {
    auto n = std::make_unique<eng::Node>();
    n->setContentSize(size);
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition(pos);
    return n;
}

TEST(NodeBox, FollowsAncestorsAndTheViewScaleWithYFlipped) {
    eng::Director& director = eng::Director::instance();
    director.reset();
    auto owned = eng::View::create("test");
    owned->setFrameSize({384, 2048});  // x squeezed by 2, y stretched by 2
    owned->setDesignResolutionSize(768, 1024, eng::ResolutionPolicy::ExactFit);
    director.setView(std::move(owned));
    // The move left owned empty. The director holds the view from here on and must keep it while
    // this reference is used.
    const eng::View& view = *director.getView();

    auto scene = eng::Scene::create();
    auto* layer = scene->addChild(std::make_unique<eng::Layer>());
    auto* plain = layer->addChild(boxNode({200, 300}, {100, 50}));

    // The cases share one scene and run in order. Each arrange starts from what the one before
    // left, which is why the third first puts the layer's scale and position back.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // In view pixels with y counted down from the top, so top comes from the box's upper edge:
        // design y 325 gives (1024 - 325) * 2 = 1398.
        float left, top, width, height;
    };
    const Case cases[] = {
        // design x 150..250, y 275..325
        {"a node in a plain layer", [] {}, 75, (1024 - 325) * 2, 50, 100},
        {"a layer squeezed about its centre and lowered",
         [&] {
             // The squeeze pivots on y 512, half the design height, and not on the layer's lower
             // edge. The node's height of 50 becomes 25, and the view's factor of 2 makes that 50
             // pixels.
             layer->setScaleY(0.5f);
             layer->setPosition(0, -90);
         },
         // y: 512 + (300 - 512) * 0.5 - 90 = 316 centre, half height 12.5
         75, (1024 - 328.5f) * 2, 50, 50},
        {"a quarter turn swaps the sides",
         [&] {
             layer->setScaleY(1);
             layer->setPosition(0, 0);
             // Turned about its centre, the 100 x 50 box covers 50 x 100 design units, which the
             // view makes 25 x 200 pixels.
             plain->setRotation(90);
         },
         // design x 175..225, y 250..350
         87.5f, (1024 - 350) * 2, 25, 200},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        tc.arrange();
        eng::Rect box = automation::viewBox(*plain, &view);
        EXPECT_NEAR(box.origin.x, tc.left, 1e-3);
        EXPECT_NEAR(box.origin.y, tc.top, 1e-3);
        EXPECT_NEAR(box.size.width, tc.width, 1e-3);
        EXPECT_NEAR(box.size.height, tc.height, 1e-3);
    }
}

TEST(NodeTree, WritesEveryNodeWithItsOwnValuesInDrawingOrder) {
    auto scene = eng::Scene::create();
    scene->setName("scene");
    auto* layer = scene->addChild(std::make_unique<eng::Layer>());
    layer->setName("Piano_Classic");
    layer->setOpacity(10);
    auto* front = layer->addChild(boxNode({1, 2}, {3, 4}), 5);
    front->setName("front");
    front->setColor(eng::colors::kBlack);
    front->setOpacity(254);
    front->setTag(1000);
    front->setVisible(false);
    // Added after front but with a lower z, so that order of insertion and order of drawing
    // differ.
    auto* back = layer->addChild(boxNode({0, 0}, {1, 1}), -1);
    back->setName("back");
    // Content: a sprite's file, a pressed button's normal file, a label's text.
    auto* sprite = front->addChild(eng::Sprite::create("White_tile.png"));
    sprite->setName("sprite");
    auto* menu = front->addChild(
        eng::Menu::create(eng::ImageButton::create("normal.png", "pressed.png", nullptr)));
    auto* button = static_cast<eng::MenuItem*>(menu->getChildren().at(0));
    button->setSelected(true);
    auto* label =
        front->addChild(eng::Label::create("Level\nComplete", "fonts/Marker Felt.ttf", 40));
    label->setName("label");

    // No view is given here. The box still has to come out with four numbers, but their values are
    // left to the NodeBox test.
    std::string text = written([&](JsonWriter& w) { automation::writeTree(w, *scene, nullptr); });
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(text.c_str()).HasParseError()) << text;
    EXPECT_STREQ(doc["name"].GetString(), "scene");
    EXPECT_STREQ(doc["type"].GetString(), "Scene");
    const auto& l = doc["children"][0];
    EXPECT_STREQ(l["type"].GetString(), "Layer");
    EXPECT_EQ(l["opacity"].GetInt(), 10);
    const auto& kids = l["children"];
    // Sizes are asserted before elements are read, because an index out of range in RapidJSON
    // would trip the library's own assertion instead of failing this test with a message.
    ASSERT_EQ(kids.Size(), 2u);
    EXPECT_STREQ(kids[0]["name"].GetString(), "back");  // z -1 is drawn first
    const auto& f = kids[1];
    EXPECT_STREQ(f["name"].GetString(), "front");
    EXPECT_EQ(f["opacity"].GetInt(), 254);  // not blended with the layer's 10
    EXPECT_EQ(f["color"][0].GetInt(), 0);
    EXPECT_EQ(f["tag"].GetInt(), 1000);
    EXPECT_EQ(f["z"].GetInt(), 5);
    EXPECT_FALSE(f["visible"].GetBool());
    EXPECT_DOUBLE_EQ(f["pos"][1].GetDouble(), 2.0);
    // Missing content is written as null and not left out, so a reader can look up image and text
    // on a plain node as well.
    EXPECT_TRUE(f["image"].IsNull());
    EXPECT_TRUE(f["text"].IsNull());
    EXPECT_EQ(f["box"].Size(), 4u);
    const auto& content = f["children"];
    ASSERT_EQ(content.Size(), 3u);
    EXPECT_STREQ(content[0]["type"].GetString(), "Sprite");
    EXPECT_STREQ(content[0]["image"].GetString(), "White_tile.png");
    EXPECT_TRUE(content[0]["text"].IsNull());
    EXPECT_STREQ(content[1]["type"].GetString(), "Menu");
    EXPECT_TRUE(content[1]["image"].IsNull());
    const auto& item = content[1]["children"][0];
    EXPECT_STREQ(item["type"].GetString(), "MenuItem");
    EXPECT_STREQ(item["image"].GetString(), "normal.png");
    EXPECT_STREQ(content[2]["type"].GetString(), "Label");
    EXPECT_STREQ(content[2]["text"].GetString(), "Level\nComplete");
    EXPECT_TRUE(content[2]["image"].IsNull());
}

TEST(JsonOutput, NumbersTakeTheEngineFloatForm) {
    struct Case {
        double in;
        const char* out;
    };
    // A double that equals some float is written with the fewest digits that lead back to that
    // float, and others keep their double form. Whole numbers still show .0, and negative zero
    // keeps its sign.
    const Case cases[] = {
        {static_cast<double>(23.7f), "23.7"},  // a stored float, not 23.700000762939453
        {100.0, "100.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},  // a double that is no float stays itself
        {static_cast<double>(1.0f / 60), "0.016666668"},
        {1e300, "1e300"},
        {-0.0, "-0.0"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.out);
        EXPECT_EQ(written([&](JsonWriter& w) { automation::writeNumber(w, tc.in); }), tc.out);
    }
    // JSON has no spelling for infinity or NaN, and writing one would make the output unreadable
    // to a strict parser.
    EXPECT_EQ(written([](JsonWriter& w) { automation::writeFloat(w, 1.0f / 0.0f); }), "null");
    EXPECT_EQ(written([](JsonWriter& w) { automation::writeDouble(w, 0.0 / 0.0); }), "null");
}

TEST(JsonOutput, TextIsAlwaysUtf8) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // U+FFFD, the replacement character, in UTF-8. There is one for each rejected byte, not one
    // for each broken sequence: the two bytes of a cut character give two, and the four bytes of a
    // code point that is too large give four.
    const std::string bad = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ascii", "Tap sound.mp3", "Tap sound.mp3"},
        {"multi-byte kept", "\u0645\u0631\u062D\u0628\u0627 \u4F60\u597D \U0001F3B9",
         "\u0645\u0631\u062D\u0628\u0627 \u4F60\u597D \U0001F3B9"},
        {"stray continuation byte", "a\x80z", "a" + bad + "z"},
        {"cut multi-byte at the end", "ok\xE2\x82", "ok" + bad + bad},
        {"overlong slash", "\xC0\xAF", bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(eng::utf8::valid(tc.in), tc.out);
    }
}

class EventRecord : public ::testing::Test {
protected:
    // Frame count and time start again from zero, which the exact text expected in the first test
    // relies on.
    void SetUp() override { eng::Director::instance().reset(); }
    // The trace sink outlives a test while its recorder is a local of the test body, so no sink
    // may stay set for the next test.
    void TearDown() override { eng::setTraceSink(nullptr); }
};

TEST_F(EventRecord, StampsTheLastFrameAndWritesEveryFieldType) {
    automation::EventRecorder rec;
    rec.install();
    eng::trace("store", {{"op", std::string("set_float")},
                         {"key", std::string("best_score")},
                         {"value", static_cast<double>(23.7f)}});
    // One step between the two events: the first keeps frame 0 and time 0.0, the second gets frame
    // 1 and about 1/60 s.
    eng::Director::instance().stepFrame();
    eng::trace("host", {{"class", std::string("com/x/A")},
                        {"args", std::vector<double>{57}},
                        {"found", false},
                        {"n", 3LL},
                        {"none", nullptr}});
    auto list = rec.take();
    ASSERT_EQ(list.size(), 2u);
    // The whole text is compared, which also fixes the order: the stamps, the kind, then the
    // fields as they were passed.
    EXPECT_EQ(
        list[0],
        R"({"frame":0,"time":0.0,"kind":"store","op":"set_float","key":"best_score","value":23.7})");
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(list[1].c_str()).HasParseError()) << list[1];
    EXPECT_EQ(doc["frame"].GetInt(), 1);
    EXPECT_NEAR(doc["time"].GetDouble(), 1.0 / 60, 1e-6);
    EXPECT_EQ(doc["args"][0].GetDouble(), 57);
    EXPECT_FALSE(doc["found"].GetBool());
    EXPECT_EQ(doc["n"].GetInt(), 3);
    EXPECT_TRUE(doc["none"].IsNull());
    EXPECT_TRUE(rec.take().empty());  // taking empties the record
}

TEST_F(EventRecord, PauseDropsEventsAndNestsAndUninstallStopsRecording) {
    automation::EventRecorder rec;
    rec.install();
    {
        // The pause has to last until the outermost one ends. If it were a plain on/off flag, the
        // end of the inner one would switch recording on too early.
        automation::EventRecorder::Pause outer(rec);
        { automation::EventRecorder::Pause inner(rec); }
        eng::trace("store", {{"op", std::string("flush")}});  // still inside the outer pause
    }
    eng::trace("log", {{"text", std::string("kept")}});
    // Ends recording but leaves what was gathered, so "kept" can still be taken below while
    // "after" is lost.
    rec.uninstall();
    EXPECT_FALSE(eng::hasTraceSink());
    eng::trace("log", {{"text", std::string("after")}});
    auto list = rec.take();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].find("kept"), std::string::npos);
}

TEST_F(EventRecord, KeepsTheNewestWhenFull) {
    automation::EventRecorder rec;
    rec.install();
    // Events 0 to kMaxKept + 4 are sent, five more than fit, so 0 to 4 must go and 5 becomes the
    // oldest.
    for (std::size_t i = 0; i < automation::EventRecorder::kMaxKept + 5; ++i)
        eng::trace("input", {{"enabled", static_cast<long long>(i)}});
    auto list = rec.take();
    ASSERT_EQ(list.size(), automation::EventRecorder::kMaxKept);
    // The colon and the brace enclose the number, so 15 or 50 would not match.
    EXPECT_NE(list.front().find(":5}"), std::string::npos) << list.front();
}

}  // namespace
