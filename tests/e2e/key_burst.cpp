// Sends an X window a burst of key presses in one flush, so they reach the program together:
// COUNT presses and releases of the letters a to z in turn, then Esc. (The same key pressed
// again right after its release would count as the key's auto-repeat.)
//
// Usage: key_burst WINDOW-ID COUNT   (on $DISPLAY; decimal or 0x hexadecimal)
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

void SendKey(Display* display, Window window, KeySym key) {
    XEvent event{};
    XKeyEvent& k = event.xkey;
    k.display = display;
    k.window = window;
    k.root = DefaultRootWindow(display);
    k.subwindow = None;
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = XKeysymToKeycode(display, key);
    for (int type : {KeyPress, KeyRelease}) {
        k.type = type;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_burst WINDOW-ID COUNT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_burst: cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) SendKey(display, window, XK_a + i % 26);
    SendKey(display, window, XK_Escape);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
