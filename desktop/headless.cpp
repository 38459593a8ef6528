#include "desktop/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <optional>

#include "desktop/automation_tree.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/settings.h"

namespace automation {
namespace {

void writeFrameClock(JsonWriter& w) {
    const eng::Director& d = eng::Director::instance();
    w.Key("frame");
    w.Uint64(d.frameCount());
    w.Key("time");
    writeDouble(w, d.totalTime());
}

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

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

Session::Session(const Options& opts) {
    events_.install();
    startup_ = startGame(opts, AudioOutput::Silent);
    // On a device the first screen is up before anyone can touch it.
    eng::Director::instance().stepFrame();
}

Session::~Session() {
    renderer_.reset();
    events_.uninstall();
    stopGame();
}

std::string Session::answer(std::string_view line, bool& quit) {
    ParsedCommand parsed = parseCommand(line);
    if (auto* err = std::get_if<CommandError>(&parsed)) return errorAnswer(err->message);
    const Command& c = std::get<Command>(parsed);

    std::optional<std::string> failure;
    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    eng::Director& director = eng::Director::instance();

    auto ok = [&w]() {
        w.StartObject();
        w.Key("ok");
        w.Bool(true);
    };

    switch (c.cmd) {
        case Cmd::Frames:
        case Cmd::Advance: {
            // A stopped frame loop runs nothing, as on a device in the background.
            for (long long i = 0; i < c.frames; ++i)
                if (!director.stepFrame()) break;
            ok();
            writeFrameClock(w);
            break;
        }
        case Cmd::Touch: {
            bool delivered = director.dispatcher().dispatchTouch(c.phase, eng::Vec2(c.x, c.y));
            ok();
            w.Key("delivered");
            w.Bool(delivered);
            break;
        }
        case Cmd::Tap: {
            // The up always follows, even when the down switched input off: a finger lifts.
            bool delivered =
                director.dispatcher().dispatchTouch(eng::TouchPhase::Down, eng::Vec2(c.x, c.y));
            director.dispatcher().dispatchTouch(eng::TouchPhase::Up, eng::Vec2(c.x, c.y));
            ok();
            w.Key("delivered");
            w.Bool(delivered);
            break;
        }
        case Cmd::Key: {
            auto code = static_cast<eng::KeyCode>(c.keyCode);
            bool delivered = director.dispatcher().dispatchKey(code, true);
            director.dispatcher().dispatchKey(code, false);
            ok();
            w.Key("delivered");
            w.Bool(delivered);
            break;
        }
        case Cmd::Background:
            if (startup_.app) startup_.app->onBackground();
            ok();
            break;
        case Cmd::Foreground:
            if (startup_.app) startup_.app->onForeground();
            ok();
            break;
        case Cmd::Tree: {
            ok();
            w.Key("tree");
            if (const eng::Scene* scene = director.getRunningScene())
                writeTree(w, *scene, director.getView());
            else
                w.Null();
            break;
        }
        case Cmd::Events: {
            std::vector<std::string> list = events_.take();
            ok();
            w.Key("events");
            w.StartArray();
            for (const std::string& e : list)
                w.RawValue(e.data(), e.size(), rapidjson::kObjectType);
            w.EndArray();
            break;
        }
        case Cmd::Store: {
            const std::string& path = eng::SettingsStore::instance().path();
            auto values = eng::SettingsStore::readFile(path);
            if (!values && fileExists(path)) {
                failure = "the store file '" + path + "' cannot be read";
                break;
            }
            ok();
            w.Key("store");
            w.StartObject();
            if (values) {
                for (const auto& [key, v] : *values) {
                    writeText(w, key);
                    w.StartObject();
                    w.Key("type");
                    if (v.type == eng::StoredValue::Type::Int) {
                        w.String("int");
                        w.Key("value");
                        w.Int(v.i);
                    } else {
                        w.String("float");
                        w.Key("value");
                        std::string text = eng::SettingsStore::formatFloat(v.f);
                        if (std::isfinite(v.f))
                            w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
                        else
                            w.Null();
                    }
                    w.EndObject();
                }
            }
            w.EndObject();
            break;
        }
        case Cmd::StoreSet: {
            EventRecorder::Pause quiet(events_);
            eng::SettingsStore& store = eng::SettingsStore::instance();
            if (c.type == StoreSetType::Absent) {
                store.remove(c.key);
            } else {
                eng::StoredValue v;
                if (c.type == StoreSetType::Int) {
                    v.type = eng::StoredValue::Type::Int;
                    v.i = c.intValue;
                } else {
                    v.type = eng::StoredValue::Type::Float;
                    v.f = c.floatValue;
                }
                store.setValue(c.key, v);
            }
            if (!store.flush()) {
                failure = "the store file '" + store.path() +
                          "' could not be written (the running game sees the new value)";
                break;
            }
            ok();
            break;
        }
        case Cmd::State: {
            const eng::Scene* scene = director.getRunningScene();
            ok();
            w.Key("screen");
            writeText(w, scene ? scene->screenName() : std::string());
            writeFrameClock(w);
            w.Key("input_enabled");
            w.Bool(director.dispatcher().isEnabled());
            w.Key("animating");
            w.Bool(director.isAnimating());
            w.Key("language");
            writeText(w, eng::Device::currentLanguageCode());
            w.Key("assets");
            writeText(w, eng::FileUtils::instance().assetRoot());
            break;
        }
        case Cmd::Screenshot: {
            eng::Size frame = director.getView() ? director.getView()->getFrameSize()
                                                 : eng::Size(768, 1024);
            int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
            if (!renderer_ || renderer_->width() != width || renderer_->height() != height)
                renderer_ = eng::Renderer::createSoftware(width, height);
            if (!renderer_) {
                failure = "no renderer for a " + std::to_string(width) + "x" +
                          std::to_string(height) + " picture";
                break;
            }
            renderer_->draw(director.getRunningScene());
            if (!renderer_->savePng(c.path)) {
                failure = "cannot write '" + c.path + "'";
                break;
            }
            ok();
            w.Key("path");
            writeText(w, c.path);
            w.Key("width");
            w.Int(renderer_->width());
            w.Key("height");
            w.Int(renderer_->height());
            break;
        }
        case Cmd::Quit:
            quit = true;
            ok();
            break;
    }
    if (failure) return errorAnswer(*failure);
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace automation

namespace {

enum class LineStatus { Line, TooLong, End };

// One line without its line feed. A line longer than the limit is read to its end and
// dropped, so one huge line costs no memory. A last line without a line feed still counts.
LineStatus readLine(std::FILE* in, std::string& line) {
    line.clear();
    bool any = false, tooLong = false;
    int ch;
    while ((ch = std::getc(in)) != EOF) {
        any = true;
        if (ch == '\n') break;
        if (line.size() < automation::kMaxLineBytes + 1)
            line.push_back(static_cast<char>(ch));
        else
            tooLong = true;
    }
    if (!any) return LineStatus::End;
    return tooLong ? LineStatus::TooLong : LineStatus::Line;
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int runHeadless(const Options& opts) {
    std::FILE* in = stdin;
    if (!opts.scriptFile.empty()) {
        in = std::fopen(opts.scriptFile.c_str(), "rb");
        if (!in) {
            std::fprintf(stderr, "quaverly: cannot open script '%s': %s\n",
                         opts.scriptFile.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Answers get a private copy of standard output; the shared one now leads to standard
    // error, so a stray print anywhere in the process cannot break the protocol.
    std::fflush(stdout);
    int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "quaverly: cannot set up standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // A driver that goes away leaves us writing to a closed pipe: end quietly instead.
    std::signal(SIGPIPE, SIG_IGN);

    {
        automation::Session session(opts);
        std::string line;
        bool quit = false;
        while (!quit) {
            LineStatus status = readLine(in, line);
            if (status == LineStatus::End) break;
            std::string out =
                status == LineStatus::TooLong
                    ? automation::errorAnswer("line longer than " +
                                              std::to_string(automation::kMaxLineBytes) + " bytes")
                    : session.answer(line, quit);
            out += '\n';
            if (!writeAll(answers, out)) break;
        }
    }
    if (in != stdin) std::fclose(in);
    ::close(answers);
    return 0;
}
