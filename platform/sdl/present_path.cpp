// Which way the SDL back end puts frames on the screen: through GL, or straight into the window.
#include "platform/sdl/present_path.h"

#include <SDL.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr int PROBE_PATIENCE_MS = 2000;
constexpr int RENDERER_NAME_MAX = 256;
constexpr unsigned GL_VENDOR_NAME = 0x1F00;
constexpr unsigned GL_RENDERER_NAME = 0x1F01;
// Mesa's and others' names for drawing GL on the processor.
constexpr const char* SOFTWARE_RENDERERS[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"};
constexpr const char* SOFTWARE_GALLIUM_DRIVERS[] = {"llvmpipe", "softpipe", "swr"};
// Kernel graphics devices: the render nodes of DRM drivers, and NVIDIA's own driver.
constexpr const char* GRAPHICS_DEVICES[] = {"/dev/dri/renderD*", "/dev/nvidiactl"};

// True for any non-empty value except "0" and "false" in any letter case, so values such as "no"
// or "off" still count as set.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0 && SDL_strcasecmp(value, "false") != 0;
}

// Matches substrings, case-sensitively. For example, a GALLIUM_DRIVER value that merely contains
// "swr" counts as a software driver.
bool Contains(const char* text, const char* const* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strstr(text, words[i]) != nullptr) return true;
    }
    return false;
}

bool SoftwareGlRequested() {
    if (Set("LIBGL_ALWAYS_SOFTWARE")) return true;
    const char* gallium = std::getenv("GALLIUM_DRIVER");
    return gallium != nullptr && Contains(gallium, SOFTWARE_GALLIUM_DRIVERS, std::size(SOFTWARE_GALLIUM_DRIVERS));
}

bool GraphicsDeviceSeen() {
    for (const char* pattern : GRAPHICS_DEVICES) {
        glob_t found{};
        // A failed glob, including one that matches nothing, counts as no device. The match list
        // is freed before the next pattern is tried.
        const bool any = glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        globfree(&found);
        if (any) return true;
    }
    return false;
}

// In the child: writes "vendor / renderer" of a GL context on a hidden window, or nothing.
[[noreturn]] void AnswerProbe(int out) {
    // Sends whatever the video and GL start-up print on stderr to /dev/null, so none of it reaches
    // the parent's stderr.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    using GetString = const unsigned char* (*)(unsigned);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (context != nullptr && getString != nullptr) {
            char answer[RENDERER_NAME_MAX];
            const char* vendor = reinterpret_cast<const char*>(getString(GL_VENDOR_NAME));
            const char* renderer = reinterpret_cast<const char*>(getString(GL_RENDERER_NAME));
            const int length = SDL_snprintf(answer, sizeof answer, "%s / %s", vendor ? vendor : "",
                                            renderer ? renderer : "");
            // SDL_snprintf returns the untruncated length, hence the cap at the buffer less its
            // terminator. A failed write is ignored: the parent then reads an empty answer,
            // meaning no hardware GL.
            if (length > 0) (void)!write(out, answer, std::min<size_t>(length, sizeof answer - 1));
        }
    }
    // _exit skips the exit handlers that the child inherited from the parent through fork.
    _exit(0);
}

// Reads what the child answered within the patience; an empty answer means no GL.
void ReadAnswer(int in, char* answer) {
    size_t used = 0;
    pollfd wait{in, POLLIN, 0};
    // Reading ends when the buffer is full or no byte arrives within one patience. It also ends
    // when the child closes its end or read fails.
    while (used + 1 < RENDERER_NAME_MAX && poll(&wait, 1, PROBE_PATIENCE_MS) > 0) {
        const ssize_t got = read(in, answer + used, RENDERER_NAME_MAX - 1 - used);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    answer[used] = '\0';
}

bool HardwareGlAnswers() {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        AnswerProbe(channel[1]);
    }
    // The parent drops its write end so that read sees end of file once the child exits. A failed
    // fork (child -1) leaves the answer empty, and the result is false.
    close(channel[1]);
    char answer[RENDERER_NAME_MAX] = "";
    if (child > 0) ReadAnswer(channel[0], answer);
    close(channel[0]);
    if (child > 0) {
        // The child may still be stuck in the driver when the patience ran out. Killing and then
        // reaping it leaves no zombie behind.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return answer[0] != '\0' && !Contains(answer, SOFTWARE_RENDERERS, std::size(SOFTWARE_RENDERERS));
}

}  // namespace

PresentPath ChoosePresentPath() {
    const char* asked = std::getenv(PRESENT_PATH_VARIABLE);
    // Any value other than these three falls through to the automatic choice, just like an unset
    // variable.
    if (asked != nullptr && SDL_strcasecmp(asked, "gl") == 0) return PresentPath::Renderer;
    if (asked != nullptr && SDL_strcasecmp(asked, "surface") == 0) return PresentPath::WindowSurface;
    const bool probeAnyway = asked != nullptr && SDL_strcasecmp(asked, "probe") == 0;
    // Without "probe", a software GL request or the absence of any device node skips the fork
    // altogether.
    if (!probeAnyway && (SoftwareGlRequested() || !GraphicsDeviceSeen())) return PresentPath::WindowSurface;
    return HardwareGlAnswers() ? PresentPath::Renderer : PresentPath::WindowSurface;
}
