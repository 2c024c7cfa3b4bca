// The show's Win32 window: its class and creation, the key and close messages, and the scaled
// picture in a DIB section that WM_PAINT and each present copy to the screen.
#include "platform/win32/show_window.h"

#include "platform/display.h"
#include "platform/key_queue.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char WINDOW_CLASS[] = "KorvalenShowWindow";
constexpr WORD ICON_RESOURCE = 1;
constexpr char UNNAMED_KEY[] = "key";
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
constexpr DWORD WINDOWED_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr LPARAM KEY_WAS_DOWN = 1 << 30;   // lParam bit of an auto-repeated key message
constexpr double FALLBACK_REFRESH_HZ = 60.0;

struct Window {
    HWND handle = nullptr;
    bool fullScreen = false;
    bool closeRequested = false;
};

// The scaled picture: a top-down 32-bit DIB section as large as the client area, black outside
// the picture's rectangle. Remade only when the client area changes size.
struct Picture {
    HDC memoryDc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* pixels = nullptr;
    int32_t width = 0;     // of the client area
    int32_t height = 0;
    RECT area{};           // where the frame lands
    std::vector<int32_t> sourceColumn;   // frame column for each picture column
};

Window window;
Picture picture;

RECT FitAspect(int32_t width, int32_t height) {
    int32_t w = width;
    int32_t h = height;
    if (static_cast<int64_t>(width) * DISPLAY_HEIGHT > static_cast<int64_t>(height) * DISPLAY_WIDTH) {
        w = static_cast<int32_t>(static_cast<int64_t>(height) * DISPLAY_WIDTH / DISPLAY_HEIGHT);
    } else {
        h = static_cast<int32_t>(static_cast<int64_t>(width) * DISPLAY_HEIGHT / DISPLAY_WIDTH);
    }
    const int32_t left = (width - w) / 2;
    const int32_t top = (height - h) / 2;
    return RECT{left, top, left + w, top + h};
}

void ReleasePicture() {
    if (picture.memoryDc != nullptr) {
        SelectObject(picture.memoryDc, picture.previous);
        DeleteDC(picture.memoryDc);
    }
    if (picture.bitmap != nullptr) DeleteObject(picture.bitmap);
    picture = Picture{};
}

// The bars stay black from here on: presents write only inside `area`.
bool MakePicture(int32_t width, int32_t height) {
    ReleasePicture();
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top row first, as the frame
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    picture.memoryDc = CreateCompatibleDC(nullptr);
    if (picture.bitmap == nullptr || picture.memoryDc == nullptr) {
        ReleasePicture();
        return false;
    }
    picture.previous = SelectObject(picture.memoryDc, picture.bitmap);
    picture.pixels = static_cast<uint32_t*>(bits);
    picture.width = width;
    picture.height = height;
    picture.area = FitAspect(width, height);
    std::fill(picture.pixels, picture.pixels + static_cast<size_t>(width) * height, 0u);
    const int32_t areaWidth = picture.area.right - picture.area.left;
    picture.sourceColumn.resize(areaWidth);
    for (int32_t x = 0; x < areaWidth; ++x) picture.sourceColumn[x] = x * DISPLAY_WIDTH / areaWidth;
    return true;
}

void FitPictureToClient() {
    RECT client{};
    GetClientRect(window.handle, &client);
    if (client.right != picture.width || client.bottom != picture.height) MakePicture(client.right, client.bottom);
}

// Nearest neighbour: each picture row repeats a frame row, and a row that repeats the row above
// is copied whole.
void ScaleFrame(const uint32_t* frame) {
    const RECT& a = picture.area;
    const int32_t areaWidth = a.right - a.left;
    const int32_t areaHeight = a.bottom - a.top;
    int32_t lastSource = -1;
    for (int32_t y = 0; y < areaHeight; ++y) {
        uint32_t* row = picture.pixels + static_cast<size_t>(a.top + y) * picture.width + a.left;
        const int32_t source = y * DISPLAY_HEIGHT / areaHeight;
        if (source == lastSource) {
            std::copy(row - picture.width, row - picture.width + areaWidth, row);
            continue;
        }
        const uint32_t* from = frame + static_cast<size_t>(source) * DISPLAY_WIDTH;
        for (int32_t x = 0; x < areaWidth; ++x) row[x] = from[picture.sourceColumn[x]];
        lastSource = source;
    }
}

void CopyPictureTo(HDC dc) {
    if (picture.memoryDc == nullptr) return;
    BitBlt(dc, 0, 0, picture.width, picture.height, picture.memoryDc, 0, 0, SRCCOPY);
}

void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window.handle, &paint);
    CopyPictureTo(dc);
    EndPaint(window.handle, &paint);
}

// Esc is the one character 27; printable keys are their character, the rest one common name.
void QueueKey(WPARAM virtualKey) {
    if (virtualKey == VK_ESCAPE) {
        PushKey(ESCAPE_KEY_TEXT);
        return;
    }
    const UINT character = MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (character >= ' ' && character <= '~') {
        const char text[2] = {static_cast<char>(character), '\0'};
        PushKey(text);
        return;
    }
    PushKey(UNNAMED_KEY);
}

RECT MonitorArea(HWND neighbour) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = neighbour != nullptr ? MonitorFromWindow(neighbour, MONITOR_DEFAULTTOPRIMARY)
                                       : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoA(monitor, &info)) return RECT{0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT};
    return info.rcMonitor;
}

// A change of the desktop's resolution: the full-screen window covers its monitor again.
void CoverMonitorAgain() {
    if (!window.fullScreen) return;
    const RECT area = MonitorArea(window.handle);
    SetWindowPos(window.handle, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE);
}

BOOL CALLBACK CloseIfOwnedBy(HWND candidate, LPARAM owner) {
    if (GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner)) PostMessageA(candidate, WM_CLOSE, 0, 0);
    return TRUE;
}

// An error box up over the window goes away with it; its MessageBoxA call then returns. The box
// is a window of this thread that the show's window owns.
void CloseOwnedBox(HWND handle) {
    EnumThreadWindows(GetCurrentThreadId(), CloseIfOwnedBy, reinterpret_cast<LPARAM>(handle));
}

LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        if (!(lParam & KEY_WAS_DOWN)) QueueKey(wParam);
        return 0;
    case WM_SYSKEYDOWN:   // keys with Alt; Windows' own handling (Alt+F4) follows
        if (!(lParam & KEY_WAS_DOWN)) QueueKey(wParam);
        break;
    case WM_CLOSE:        // the program ends at its next wait, with exit code 0
        window.closeRequested = true;
        CloseOwnedBox(handle);
        return 0;
    case WM_ERASEBKGND:   // the picture covers the client area, bars included
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) FitPictureToClient();
        return 0;
    case WM_DISPLAYCHANGE:
        CoverMonitorAgain();
        return 0;
    case WM_SETCURSOR:    // no mouse pointer over the full-screen picture
        if (window.fullScreen && LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(handle, message, wParam, lParam);
}

bool RegisterShowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_RESOURCE));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = WINDOW_CLASS;
    return RegisterClassExA(&windowClass) != 0;
}

HWND CreateFullScreen(HINSTANCE instance, const char* title) {
    const RECT area = MonitorArea(nullptr);
    return CreateWindowExA(WS_EX_APPWINDOW, WINDOW_CLASS, title, FULL_SCREEN_STYLE, area.left, area.top,
                           area.right - area.left, area.bottom - area.top, nullptr, nullptr, instance, nullptr);
}

HWND CreateWindowed(HINSTANCE instance, const char* title) {
    RECT frame{0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT};
    AdjustWindowRectEx(&frame, WINDOWED_STYLE, FALSE, 0);
    return CreateWindowExA(0, WINDOW_CLASS, title, WINDOWED_STYLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
}

}  // namespace

bool CreateShowWindow(const char* title) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterShowClass(instance)) return false;
    window.handle = CreateFullScreen(instance, title);
    window.fullScreen = window.handle != nullptr;
    if (window.handle == nullptr) window.handle = CreateWindowed(instance, title);
    if (window.handle == nullptr) return false;
    FitPictureToClient();
    ShowWindow(window.handle, SW_SHOW);
    // Without a window manager (wine on a bare X server) nothing else gives the new window the keyboard.
    SetForegroundWindow(window.handle);
    SetFocus(window.handle);
    UpdateWindow(window.handle);
    return true;
}

HWND ShowWindowHandle() { return window.handle; }

void PumpWindowMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

bool WindowCloseRequested() { return window.closeRequested; }

void PresentToWindow(const uint32_t* frame) {
    if (picture.pixels == nullptr) return;
    GdiFlush();   // GDI may still be reading the DIB section for an earlier copy
    ScaleFrame(frame);
    HDC dc = GetDC(window.handle);
    CopyPictureTo(dc);
    ReleaseDC(window.handle, dc);
}

double RefreshPeriodSeconds() {
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    HMONITOR monitor = MonitorFromWindow(window.handle, MONITOR_DEFAULTTOPRIMARY);
    const bool known = GetMonitorInfoA(monitor, &info) && EnumDisplaySettingsA(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
    // 0 and 1 both mean the hardware's default rate, which the driver does not name.
    const double hz = known && mode.dmDisplayFrequency > 1 ? mode.dmDisplayFrequency : FALLBACK_REFRESH_HZ;
    return 1.0 / hz;
}
