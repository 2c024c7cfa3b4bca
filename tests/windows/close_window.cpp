// Asks the top-level window of the given title to close, as Task Manager's "End task" does: a
// WM_CLOSE posted to it, whatever it is doing (a modal box up over it included). Run under wine
// beside the program. Exits 1 when no window has that title.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_TITLE\n", argv[0]);
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) {
        std::fprintf(stderr, "no window titled \"%s\"\n", argv[1]);
        return 1;
    }
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
