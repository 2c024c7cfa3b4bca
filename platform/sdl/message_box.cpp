// The error box: a small modal window of the display thread's own, drawn with the VGA font.
#include "platform/sdl/message_box.h"

#include "platform/display.h"
#include "platform/sdl/x11_session.h"
#include "platform/vga_font.h"

#include <algorithm>

namespace {

// Text past 12 lines is dropped and each line is cut after 96 characters; these limits, with the
// glyph size, bound the box's size.
constexpr int32_t MAX_LINES = 12;
constexpr int32_t MAX_COLUMNS = 96;
constexpr int32_t MARGIN = 16;              // pixels around the text and the button
constexpr int32_t BUTTON_WIDTH = 80;
constexpr int32_t BUTTON_HEIGHT = 24;
constexpr char BUTTON_LABEL[] = "OK";
// Colours are written as 0xRRGGBB and turned into the surface's own pixel format by Colour at each
// draw.
constexpr Uint32 PAPER = 0xD4D0C8;          // RGB
constexpr Uint32 INK = 0x000000;
constexpr Uint32 BUTTON_EDGE = 0x404040;

// The one box there is; a null window means no box is up, which MessageBoxOpen and MessageBoxTakes
// rely on.
struct Box {
    SDL_Window* window = nullptr;
    // One byte more per line for the terminating zero TakeText writes.
    char lines[MAX_LINES][MAX_COLUMNS + 1] = {};
    int32_t lineCount = 0;
    SDL_Rect button{};
    // SDLK_UNKNOWN means no dismissing key went down while the box was up; OpenMessageBox resets
    // it.
    SDL_Keycode pressed = SDLK_UNKNOWN;   // a dismissing key pressed while the box is up
};

Box box;

// Splits the text at line breaks; lines past the limits are cut.
void TakeText(const char* text) {
    box.lineCount = 0;
    int32_t column = 0;
    // For "ab\ncd" this gives the lines "ab" and "cd"; an empty text gives one empty line, a text
    // ending in a line break an empty last line, and after 12 lines the rest is never read.
    for (const char* c = text; box.lineCount < MAX_LINES; ++c) {
        if (*c == '\n' || *c == '\0') {
            box.lines[box.lineCount++][column] = '\0';
            column = 0;
            if (*c == '\0') break;
        } else if (column < MAX_COLUMNS) {
            box.lines[box.lineCount][column++] = *c;
        }
    }
}

int32_t WidestLine() {
    int32_t widest = 0;
    // Counts bytes, so the box's width assumes one glyph per byte.
    for (int32_t i = 0; i < box.lineCount; ++i) widest = std::max(widest, static_cast<int32_t>(SDL_strlen(box.lines[i])));
    return widest;
}

Uint32 Colour(SDL_Surface* surface, Uint32 rgb) {
    return SDL_MapRGB(surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void PutText(SDL_Surface* surface, int32_t left, int32_t top, const char* text) {
    const Uint32 ink = Colour(surface, INK);
    for (int32_t i = 0; text[i] != '\0'; ++i) {
        // The glyph is chosen by the byte's unsigned value; bit 0x80 of each row is the leftmost
        // pixel, and every set bit is filled as a 1×1 rectangle.
        const uint8_t* rows = VGA_FONT_8X16[static_cast<unsigned char>(text[i])];
        for (int32_t row = 0; row < GLYPH_HEIGHT; ++row) {
            for (int32_t col = 0; col < GLYPH_WIDTH; ++col) {
                SDL_Rect dot{left + i * GLYPH_WIDTH + col, top + row, 1, 1};
                if (rows[row] & (0x80u >> col)) SDL_FillRect(surface, &dot, ink);
            }
        }
    }
}

void DrawButton(SDL_Surface* surface) {
    const SDL_Rect& b = box.button;
    // Filling the whole button with the edge colour and then the inner rectangle with paper leaves
    // a one-pixel border.
    const SDL_Rect inner{b.x + 1, b.y + 1, b.w - 2, b.h - 2};
    SDL_FillRect(surface, &b, Colour(surface, BUTTON_EDGE));
    SDL_FillRect(surface, &inner, Colour(surface, PAPER));
    const int32_t labelWidth = static_cast<int32_t>(sizeof BUTTON_LABEL - 1) * GLYPH_WIDTH;
    // The two-letter label is centred in both directions inside the button.
    PutText(surface, b.x + (b.w - labelWidth) / 2, b.y + (b.h - GLYPH_HEIGHT) / 2, BUTTON_LABEL);
}

// Repaints the whole box; it runs when the box opens and on each expose of its window.
void Draw() {
    SDL_Surface* surface = SDL_GetWindowSurface(box.window);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, Colour(surface, PAPER));
    for (int32_t i = 0; i < box.lineCount; ++i) PutText(surface, MARGIN, MARGIN + i * GLYPH_HEIGHT, box.lines[i]);
    DrawButton(surface);
    SDL_UpdateWindowSurface(box.window);
}

bool IsDismissKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE;
}

bool InButton(int32_t x, int32_t y) {
    const SDL_Point point{x, y};
    return SDL_PointInRect(&point, &box.button) == SDL_TRUE;
}

bool OwnWindow(Uint32 windowId) { return windowId == SDL_GetWindowID(box.window); }

}  // namespace

bool OpenMessageBox(SDL_Window* owner, const char* caption, const char* text) {
    TakeText(text);
    box.pressed = SDLK_UNKNOWN;
    // Width is max(widest × GLYPH_WIDTH, 80) + 32; height is lines × GLYPH_HEIGHT + 72, the three
    // margins and the button.
    const int32_t width = std::max(WidestLine() * GLYPH_WIDTH, BUTTON_WIDTH) + 2 * MARGIN;
    const int32_t textHeight = box.lineCount * GLYPH_HEIGHT;
    const int32_t height = MARGIN + textHeight + MARGIN + BUTTON_HEIGHT + MARGIN;
    // The button sits centred under the text, one margin below it.
    box.button = SDL_Rect{(width - BUTTON_WIDTH) / 2, MARGIN + textHeight + MARGIN, BUTTON_WIDTH, BUTTON_HEIGHT};
    // Made hidden so the dialog mark and the modal owner are set before the desktop first sees the
    // window.
    box.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    if (box.window == nullptr) return false;
    MarkAsDialog(box.window);
    if (owner != nullptr) SDL_SetWindowModalFor(box.window, owner);
    SDL_ShowWindow(box.window);
    SDL_RaiseWindow(box.window);
    Draw();
    return true;
}

bool MessageBoxOpen() { return box.window != nullptr; }

bool MessageBoxTakes(const SDL_Event& event, bool& dismissed) {
    dismissed = false;
    if (box.window == nullptr) return false;
    switch (event.type) {
    // On the release, as a button does: the box is gone before the key comes up otherwise, and a
    // key held down when the box opened does not dismiss it.
    case SDL_KEYDOWN:
        // Other keys are swallowed too, so nothing typed at the box reaches the key queue.
        if (IsDismissKey(event.key.keysym.sym)) box.pressed = event.key.keysym.sym;
        return true;
    case SDL_KEYUP:
        // Only the release of the same key that went down while the box was up counts.
        dismissed = box.pressed != SDLK_UNKNOWN && event.key.keysym.sym == box.pressed;
        return true;
    case SDL_TEXTINPUT:
        return true;
    case SDL_MOUSEBUTTONUP:
        // Mouse and window events of other windows, the main one included, stay with the caller.
        if (!OwnWindow(event.button.windowID)) return false;
        dismissed = event.button.button == SDL_BUTTON_LEFT && InButton(event.button.x, event.button.y);
        return true;
    case SDL_WINDOWEVENT:
        if (!OwnWindow(event.window.windowID)) return false;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Draw();
        // Closing the box's window dismisses the box, not the program.
        dismissed = event.window.event == SDL_WINDOWEVENT_CLOSE;
        return true;
    default:
        return false;
    }
}

void CloseMessageBox() {
    // Closing twice is harmless; the window pointer is cleared so MessageBoxOpen reports false.
    if (box.window == nullptr) return;
    SDL_DestroyWindow(box.window);
    box.window = nullptr;
}
