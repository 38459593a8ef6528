/*
 * Finds out the display's GL renderer by running this same program again as a helper and reading
 * one line from its standard output through a pipe. start() spawns the helper and keeps the pipe's
 * read end; poll() is then called repeatedly, never waits for output, and reaps the helper once
 * the pipe ends. printGlRenderer() is the helper's side, and its line and exit status are what
 * poll() judges.
 */
#include "desktop/window_gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/log.h"
#include "engine/renderer.h"

extern char** environ;

GlProbe::~GlProbe() {
    if (fd_ >= 0) ::close(fd_);
    // poll() resets pid_ once it has reaped the helper, so a process id the system may have reused
    // is never killed here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool GlProbe::start() {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the helper except the copy made on descriptor 1,
    // so the pipe ends when the helper does.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        eng::log("RENDER: no GL probe (%s); drawing in software", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // What SDL or the GL driver says while it looks is the helper's business.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char name[] = "quaverly";
    char flag[] = "--probe-gl";
    char* argv[] = {name, flag, nullptr};
    const int failed = ::posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        pid_ = -1;
        eng::log("RENDER: no GL probe (%s); drawing in software", std::strerror(failed));
        return false;
    }
    fd_ = out[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

std::optional<std::string> GlProbe::poll() {
    // Also the case after the answer was given, so a name is returned only once.
    if (fd_ < 0) return std::nullopt;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            // A GL renderer's name is a line; anything longer is not one.
            if (said_.size() < 4096) said_.append(buf, static_cast<size_t>(n));
            // Reading goes on past the cap, so the helper cannot block on a full pipe; said_ holds
            // at most 4095 + 256 bytes.
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
        break;  // the helper is done (or its pipe failed)
    }
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    const bool ok =
        ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    if (!ok) {
        eng::log("RENDER: the GL probe failed; drawing in software");
        return std::string();
    }
    const size_t end = said_.find('\n');
    // An answer without its newline was cut short and counts as no GL.
    return end == std::string::npos ? std::string() : said_.substr(0, end);
}

int printGlRenderer() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::puts("");
        // Having no video is an answer, not a failure: status 0 keeps poll() from logging one.
        return 0;
    }
    std::string name = eng::glRendererName();
    // poll() keeps only the first line, so a break inside the name would truncate it.
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    SDL_Quit();
    return 0;
}
