#include "desktop/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/file_io.h"
#include "runner/automation_command.h"
#include "runner/automation_session.h"

namespace {

enum class LineStatus { Line, TooLong, End, Error };

// One line without its line feed. A line longer than the limit is read to its end and
// dropped, so one huge line costs no memory. A last line without a line feed still counts.
LineStatus readLine(std::FILE* in, std::string& line) {
    line.clear();
    bool any = false, tooLong = false;
    int ch;
    errno = 0;
    while ((ch = std::getc(in)) != EOF) {
        any = true;
        if (ch == '\n') break;
        if (line.size() < automation::kMaxLineBytes + 1)
            line.push_back(static_cast<char>(ch));
        else
            tooLong = true;
    }
    // A stream that fails (an I/O error, a folder for standard input) is not one that ended.
    if (std::ferror(in)) return LineStatus::Error;
    if (!any) return LineStatus::End;
    return tooLong ? LineStatus::TooLong : LineStatus::Line;
}

// The script as a stream, or nullptr after its "quaverly:" line. A regular file only: a
// folder reads as nothing at all, and a FIFO or device would block or never end.
std::FILE* openScript(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const char* why = nullptr;
    if (fd < 0)
        why = std::strerror(errno);
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "not a regular file";
    std::FILE* in = why ? nullptr : ::fdopen(fd, "rb");
    if (!in && !why) why = std::strerror(errno);
    if (why) {
        std::fprintf(stderr, "quaverly: cannot open script '%s': %s\n", path.c_str(), why);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    eng::io::noteOpened(path);
    return in;
}

}  // namespace

int runHeadless(const Options& opts) {
    std::FILE* in = stdin;
    if (!opts.scriptFile.empty()) {
        in = openScript(opts.scriptFile);
        if (!in) return 1;
    }

    // Answers get a private copy of standard output; the shared one now leads to standard
    // error, so a stray print anywhere in the process cannot break the protocol.
    std::fflush(stdout);
    int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "quaverly: cannot set up standard output: %s\n", std::strerror(errno));
        if (in != stdin) std::fclose(in);
        return 1;
    }
    // A driver that goes away leaves us writing to a closed pipe: end quietly instead.
    std::signal(SIGPIPE, SIG_IGN);

    bool failed = false;
    {
        automation::Session session(opts);
        std::string line;
        bool quit = false;
        while (!quit) {
            LineStatus status = readLine(in, line);
            if (status == LineStatus::End) break;
            if (status == LineStatus::Error) {
                const int err = errno;
                std::fprintf(stderr, "quaverly: cannot read the commands from %s: %s\n",
                             opts.scriptFile.empty() ? "standard input"
                                                     : ("'" + opts.scriptFile + "'").c_str(),
                             std::strerror(err ? err : EIO));
                failed = true;
                break;
            }
            std::string out =
                status == LineStatus::TooLong
                    ? automation::errorAnswer("line longer than " +
                                              std::to_string(automation::kMaxLineBytes) + " bytes")
                    : session.answer(line, quit);
            out += '\n';
            if (!eng::io::writeAll(answers, out.data(), out.size())) break;
        }
    }
    if (in != stdin) std::fclose(in);
    ::close(answers);
    return failed ? 1 : 0;
}
