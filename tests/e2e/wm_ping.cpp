// Asks an X window whether its program is alive, the way a window manager does: a _NET_WM_PING
// message, answered by the program sending it back to the root window.
//
// Usage: wm_ping WINDOW-ID [TIMEOUT-MS]   (on $DISPLAY; decimal or 0x hexadecimal)
// Exits 0 when the answer came within the timeout (default 1000 ms), 1 otherwise.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr long PING_TOKEN = 20091231;   // stands for the timestamp a window manager would send

bool IsAnswer(const XEvent& event, Atom protocols, Atom ping, Window window) {
    return event.type == ClientMessage && event.xclient.message_type == protocols &&
           static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == PING_TOKEN &&
           static_cast<Window>(event.xclient.data.l[2]) == window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wm_ping WINDOW-ID [TIMEOUT-MS]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wm_ping: cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int timeoutMs = argc > 2 ? std::atoi(argv[2]) : 1000;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root window for the clients that watch its children.
    XSelectInput(display, root, SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = PING_TOKEN;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (!IsAnswer(event, protocols, ping, window)) continue;
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::printf("answered in %lld ms\n", static_cast<long long>(took.count()));
            XCloseDisplay(display);
            return 0;
        }
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, 10);
    }
    std::printf("no answer within %d ms\n", timeoutMs);
    XCloseDisplay(display);
    return 1;
}
