// What the SDL back end asks of the X server directly, where SDL offers no call for it.
#include "platform/sdl/x11_session.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char LOST_DISPLAY_LINE[] = "fireworks: lost the connection to the display\n";

// Runs inside Xlib on whichever thread noticed; only async-signal-safe calls from here on.
int EndOnIoError(Display*) {
    const ssize_t written = write(STDERR_FILENO, LOST_DISPLAY_LINE, std::strlen(LOST_DISPLAY_LINE));
    (void)written;
    _exit(1);
}

bool X11Window(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void EndProcessOnLostDisplay() { XSetIOErrorHandler(EndOnIoError); }

// A window manager that follows the desktop conventions names its check window on the root window.
bool WindowManagerAnswers(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Window(window, info)) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &remaining, &data);
    const bool named = status == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return named;
}

void MarkAsDialog(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!X11Window(window, info)) return;
    Display* display = info.info.x11.display;
    const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, info.info.x11.window, windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
}
