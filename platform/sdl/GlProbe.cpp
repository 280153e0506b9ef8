/*
 * Forks a child that opens SDL's accelerated renderer on a hidden window and sends what it got
 * through a pipe, as four lines of text: a tag, 1 or 0, SDL's renderer name and the GL renderer
 * string. The parent collects the text under one deadline until the pipe closes, reaps the child,
 * and turns its exit status and text into an Answer or a failure message. Exit status and line
 * layout are the contract between the two halves, so RunChild and InChildProcess must change
 * together.
 */
#include "platform/sdl/GlProbe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace bv::platform {
namespace {

constexpr unsigned GlRendererEnum = 0x1F01;  // GL_RENDERER

// The casts matter: char may be signed, and tolower is undefined for negative values other than
// EOF.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool ContainsText(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size())
        return false;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (SameText(haystack.substr(i, needle.size()), needle))
            return true;
    return false;
}

// A pipe may take fewer bytes than offered, so the rest is offered again. On an error the text is
// left cut short, which the parent notices when a line is missing.
void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// The child's whole life: it owns nothing of the parent's, so it ends with _exit (no atexit
// handlers, no flushing of buffers it shares with the parent).
[[noreturn]] void RunChild(int out) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(3);
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    // SDL can fall back to these drivers when there is no screen. That counts as no display,
    // unless the environment asked for that very driver.
    if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested))
        _exit(3);
    // A full answer reads, for example, "probe\n1\nopengl\nllvmpipe\n".
    std::string answer = "probe\n";
    SDL_Window* window = SDL_CreateWindow("Brainvoy GL probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED)) {
        std::string name = info.name ? info.name : "";
        answer += "1\n" + name + "\n";
        // A prefix test, so "opengl", "opengles" and "opengles2" all match; for other renderers
        // the last line stays empty.
        if (name.rfind("opengl", 0) == 0)
            answer += GlProbe::CurrentRenderer();
        answer += "\n";
    } else {
        // Still four lines with the tag, the last two empty, so the parent's four getline calls
        // succeed.
        answer += "0\n\n\n";
    }
    WriteAll(out, answer);
    _exit(0);
}

}  // namespace

std::optional<RendererMode> ParseRendererMode(std::string_view text) {
    if (text == "auto")
        return RendererMode::Auto;
    if (text == "hardware")
        return RendererMode::Hardware;
    if (text == "software")
        return RendererMode::Software;
    return std::nullopt;
}

// An empty string gives false, so a renderer that is not GL-based is not taken for a software one.
bool GlProbe::IsSoftwareRasteriser(std::string_view glRenderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
        if (ContainsText(glRenderer, name))
            return true;
    return false;
}

std::string GlProbe::CurrentRenderer() {
    if (!SDL_GL_GetCurrentContext())
        return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(GlRendererEnum) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::optional<GlProbe::Answer> GlProbe::InChildProcess(int timeoutMs, std::string& failure) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Libraries in the child may flush stdio; nothing the parent buffered may come out twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        failure = std::string("could not start: ") + std::strerror(errno);
        close(fds[0]), close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1]);
    }
    // The parent must give up its own write end, or read would not report the end of the pipe
    // after the child has exited.
    close(fds[1]);

    std::string text;
    bool timedOut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Worked out anew on each pass, so interruptions and partial reads do not extend the wait.
        // It also keeps a negative number from poll, which would wait without limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[512];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the child closed its end: it has exited
        text.append(buffer, size_t(n));
    }
    close(fds[0]);
    // Killed before waitpid, which would otherwise block on a child that hangs.
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // Tested before the signal, because a child killed here would otherwise be reported as "ended
    // by signal 9".
    if (timedOut) {
        failure = "timed out after " + std::to_string(timeoutMs) + " ms";
        return std::nullopt;
    }
    if (WIFSIGNALED(status)) {
        failure = "ended by signal " + std::to_string(WTERMSIG(status));
        return std::nullopt;
    }
    // RunChild exits with 3 when SDL has no usable video driver.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = "found no display";
        return std::nullopt;
    }
    std::istringstream lines(text);
    std::string tag, accelerated;
    Answer answer;
    if (!std::getline(lines, tag) || tag != "probe" || !std::getline(lines, accelerated) ||
        !std::getline(lines, answer.sdlRenderer) || !std::getline(lines, answer.glRenderer)) {
        failure = "gave no readable answer";
        return std::nullopt;
    }
    answer.accelerated = accelerated == "1";
    return answer;
}

}  // namespace bv::platform
