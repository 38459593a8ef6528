/*
 * Runs one game for an automation driver: the constructor starts the event record, launches the
 * game and steps one frame, after which answer() turns a command line into one JSON line.
 * parseCommand checks the line, a switch picks the handler, and the handler acts on the director,
 * the hands helpers or the settings store and writes its fields to a scratch buffer. If the
 * handler returns an error, that buffer is dropped and errorAnswer's object is sent instead. The
 * event recorder, the launch result and the screenshot renderer live in Impl between commands.
 */
#include "runner/automation_session.h"

#include <sys/stat.h>

#include <cmath>

#include "engine/device.h"
#include "engine/director.h"
#include "engine/file_io.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "runner/automation_command.h"
#include "runner/automation_events.h"
#include "runner/automation_json.h"
#include "runner/automation_tree.h"
#include "runner/hands.h"

namespace automation {
namespace {

eng::Director& director() { return eng::Director::instance(); }

// Needs an object already open in w. Handlers call it only once nothing can fail any more, so "ok"
// comes first among the fields.
void ok(JsonWriter& w) {
    w.Key("ok");
    w.Bool(true);
}

void writeFrameClock(JsonWriter& w) {
    w.Key("frame");
    w.Uint64(director().frameCount());
    w.Key("time");
    writeDouble(w, director().totalTime());
}

// Anything at the name, a link that leads nowhere (or round in a loop) included.
bool fileExists(const std::string& path) {
    struct stat st {};
    // With stat a dangling link would look absent, and runStore would answer an empty store
    // instead of an error.
    return ::lstat(path.c_str(), &st) == 0;
}

// An int 3 becomes {"type":"int","value":3}. The type is written because a driver needs it to send
// the value back through store_set.
void writeStoredValue(JsonWriter& w, const eng::StoredValue& v) {
    w.StartObject();
    w.Key("type");
    if (v.type == eng::StoredValue::Type::Int) {
        w.String("int");
        w.Key("value");
        w.Int(v.i);
    } else {
        w.String("float");
        w.Key("value");
        // The store's own text for the float, exactly as its file holds it.
        std::string text = eng::SettingsStore::formatFloat(v.f);
        // RawValue copies the text without checking it, so only a finite number may pass; the text
        // of an infinity or NaN would break the whole answer line.
        if (std::isfinite(v.f))
            w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
        else
            w.Null();
    }
    w.EndObject();
}

}  // namespace

// Builds its own buffer, so it owes nothing to a half-written answer. The message goes through
// writeText because it can hold a path with quotes or bytes that are not UTF-8.
std::string errorAnswer(const std::string& message) {
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    w.StartObject();
    w.Key("ok");
    w.Bool(false);
    w.Key("error");
    writeText(w, message);
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

struct Session::Impl {
    // Each writes its answer's fields after "ok": true, or returns why it failed before
    // writing any (the answer is then "ok": false with that error).
    using Failure = std::optional<std::string>;
    Failure runFrames(const Command& c, JsonWriter& w);
    Failure runTouch(const Command& c, JsonWriter& w);
    Failure runKey(const Command& c, JsonWriter& w);
    Failure runLifecycle(const Command& c, JsonWriter& w);
    Failure runTree(JsonWriter& w);
    Failure runEvents(JsonWriter& w);
    Failure runStore(JsonWriter& w);
    Failure runStoreSet(const Command& c, JsonWriter& w);
    Failure runState(JsonWriter& w);
    Failure runScreenshot(const Command& c, JsonWriter& w);
    std::string answer(std::string_view line, bool& quit);

    EventRecorder events_;
    Startup startup_;
    std::unique_ptr<eng::Renderer> renderer_;  ///< made by the first screenshot, then kept
};

Session::Session(const Options& opts) : Session(opts, AudioOutput::Silent) {}

Session::Session(const Options& opts, AudioOutput audio) : impl_(std::make_unique<Impl>()) {
    impl_->events_.install();
    impl_->startup_ = startGame(opts, audio);
    // startGame leaves the first scene pending. Without this step a first "tree" would answer null
    // and a first "state" an empty screen name.
    director().stepFrame();
}

// The recorder is taken out before stopGame, so what the scenes trace while they are destroyed is
// not recorded. The renderer goes first, while the game it drew still stands.
Session::~Session() {
    impl_->renderer_.reset();
    impl_->events_.uninstall();
    stopGame();
}

std::string Session::answer(std::string_view line, bool& quit) { return impl_->answer(line, quit); }

// quit is only ever set to true here, never cleared, so the caller must start it at false. A
// refused line leaves it untouched.
std::string Session::Impl::answer(std::string_view line, bool& quit) {
    ParsedCommand parsed = parseCommand(line);
    if (auto* err = std::get_if<CommandError>(&parsed)) return errorAnswer(err->message);
    const Command& c = std::get<Command>(parsed);

    // Fields go to a scratch writer first: a command may still fail after parsing.
    rapidjson::StringBuffer fields;
    JsonWriter w(fields);
    w.StartObject();
    // Empty means success; a handler's text becomes the error message.
    Failure failure;
    switch (c.cmd) {
        case Cmd::Frames:
        case Cmd::Advance:
            failure = runFrames(c, w);
            break;
        case Cmd::Touch:
        case Cmd::Tap:
            failure = runTouch(c, w);
            break;
        case Cmd::Key:
            failure = runKey(c, w);
            break;
        case Cmd::Background:
        case Cmd::Foreground:
            failure = runLifecycle(c, w);
            break;
        case Cmd::Tree:
            failure = runTree(w);
            break;
        case Cmd::Events:
            failure = runEvents(w);
            break;
        case Cmd::Store:
            failure = runStore(w);
            break;
        case Cmd::StoreSet:
            failure = runStoreSet(c, w);
            break;
        case Cmd::State:
            failure = runState(w);
            break;
        case Cmd::Screenshot:
            failure = runScreenshot(c, w);
            break;
        // Only raises the flag: the game stays up until the Session is destroyed, so the caller
        // can still send this answer.
        case Cmd::Quit:
            quit = true;
            ok(w);
            break;
    }
    // The scratch buffer, with its object still open, is abandoned here; nothing from it reaches
    // the driver.
    if (failure) return errorAnswer(*failure);
    w.EndObject();
    return std::string(fields.GetString(), fields.GetSize());
}

// Stopping early is still "ok". The driver learns how many frames ran from the frame number: 5
// asked at frame 10 with the loop stopping after 2 is seen as a smaller advance than 5. A count of
// 0 just reports the clock.
Session::Impl::Failure Session::Impl::runFrames(const Command& c, JsonWriter& w) {
    // A stopped frame loop runs nothing, as on a device in the background.
    for (long long i = 0; i < c.frames; ++i)
        if (!director().stepFrame()) break;
    ok(w);
    writeFrameClock(w);
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runTouch(const Command& c, JsonWriter& w) {
    const eng::Vec2 at(c.x, c.y);
    // A tap is a whole gesture and runs the game's frames between its down and up; a touch sends
    // one phase and runs none. An undelivered touch is reported in "delivered", not as an error.
    const bool delivered = c.cmd == Cmd::Tap ? hands::tapView(at) : hands::touch(c.phase, at);
    ok(w);
    w.Key("delivered");
    w.Bool(delivered);
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runKey(const Command& c, JsonWriter& w) {
    bool delivered = false;
    // A named play key takes precedence; keyCode counts only when playKey is None.
    if (c.playKey != playkeys::Action::None)
        delivered = playkeys::press(c.playKey);
    else
        delivered = hands::key(static_cast<eng::KeyCode>(c.keyCode));
    ok(w);
    w.Key("delivered");
    w.Bool(delivered);
    return std::nullopt;
}

// Calls the application's own hook and runs no frame, so whatever the hook leaves for later frames
// waits for the next "frames" or "advance".
Session::Impl::Failure Session::Impl::runLifecycle(const Command& c, JsonWriter& w) {
    if (startup_.app) {
        if (c.cmd == Cmd::Background)
            startup_.app->onBackground();
        else
            startup_.app->onForeground();
    }
    ok(w);
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runTree(JsonWriter& w) {
    ok(w);
    w.Key("tree");
    if (const eng::Scene* scene = director().getRunningScene())
        writeTree(w, *scene, director().getView());
    else
        w.Null();
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runEvents(JsonWriter& w) {
    // take() empties the record, so an event is handed out once and the next answer holds only
    // newer ones.
    std::vector<std::string> list = events_.take();
    ok(w);
    w.Key("events");
    w.StartArray();
    // The entries are JSON objects already; writing them as strings would quote and escape them.
    // The writer still puts the commas between them.
    for (const std::string& e : list) w.RawValue(e.data(), e.size(), rapidjson::kObjectType);
    w.EndArray();
    return std::nullopt;
}

// Reads the file again rather than asking the open store, so the answer is what is on disk: a
// value the game has set but not yet flushed does not show.
Session::Impl::Failure Session::Impl::runStore(JsonWriter& w) {
    const std::string& path = eng::SettingsStore::instance().path();
    auto values = eng::SettingsStore::readFile(path);
    // No file yet is an empty store; a file that is there but unreadable is an error.
    if (!values && fileExists(path)) return "the store file '" + path + "' cannot be read";
    ok(w);
    w.Key("store");
    w.StartObject();
    if (values) {
        for (const auto& [key, v] : *values) {
            writeText(w, key);
            writeStoredValue(w, v);
        }
    }
    w.EndObject();
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runStoreSet(const Command& c, JsonWriter& w) {
    // A settings editor's write, not the game's: none of it goes into the event record.
    EventRecorder::Pause quiet(events_);
    eng::SettingsStore& store = eng::SettingsStore::instance();
    if (c.type == StoreSetType::Absent) {
        store.remove(c.key);
    } else {
        eng::StoredValue v;
        // Both number fields are copied below, but the type set here says which one counts.
        v.type = c.type == StoreSetType::Int ? eng::StoredValue::Type::Int
                                             : eng::StoredValue::Type::Float;
        v.i = c.intValue;
        v.f = c.floatValue;
        if (!store.setValue(c.key, v)) return "'value' must be a finite number";
    }
    // The new value is in memory before the flush and is not rolled back when the write fails,
    // which is why the message says the game sees it.
    if (!store.flush())
        return "the store file '" + store.path() +
               "' could not be written (the running game sees the new value)";
    ok(w);
    return std::nullopt;
}

// Changes nothing and runs no frame. With no running scene the screen is an empty string, not
// null.
Session::Impl::Failure Session::Impl::runState(JsonWriter& w) {
    const eng::Scene* scene = director().getRunningScene();
    ok(w);
    w.Key("screen");
    writeText(w, scene ? scene->screenName() : std::string());
    writeFrameClock(w);
    w.Key("input_enabled");
    w.Bool(director().dispatcher().isEnabled());
    w.Key("animating");
    w.Bool(director().isAnimating());
    w.Key("language");
    writeText(w, eng::Device::currentLanguageCode());
    w.Key("assets");
    writeText(w, eng::FileUtils::instance().assetRoot());
    return std::nullopt;
}

Session::Impl::Failure Session::Impl::runScreenshot(const Command& c, JsonWriter& w) {
    // Refused before a frame is drawn for nothing (the writer checks again).
    std::string why;
    if (!eng::io::mayWriteAt(c.path, why)) return "cannot write '" + c.path + "': " + why;
    const eng::View* view = director().getView();
    // The fallback is the size viewBox assumes for a null view, so tree boxes and picture pixels
    // keep the same scale.
    const eng::Size frame = view ? view->getFrameSize() : eng::Size(768, 1024);
    const int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
    // The renderer is reused while the window keeps its size and replaced when either side
    // differs. A failed creation leaves it null, so the next screenshot tries again.
    if (!renderer_ || renderer_->width() != width || renderer_->height() != height)
        renderer_ = eng::Renderer::createSoftware(width, height);
    if (!renderer_)
        return "no renderer for a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture";
    // Draws the scene as it stands, without stepping the game, so two screenshots in a row show
    // the same frame number.
    renderer_->draw(director().getRunningScene());
    if (!renderer_->savePng(c.path)) return "cannot write '" + c.path + "'";
    ok(w);
    w.Key("path");
    writeText(w, c.path);
    w.Key("width");
    w.Int(renderer_->width());
    w.Key("height");
    w.Int(renderer_->height());
    return std::nullopt;
}

}  // namespace automation
