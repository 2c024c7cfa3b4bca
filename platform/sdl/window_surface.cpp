// The frame scaled into the window's own pixels, for displays where GL would be drawn in software.
#include "platform/sdl/window_surface.h"

#include "platform/display.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t MAX_MAPPED_WIDTH = 8192;   // wider windows go through SDL's own scaled blit
constexpr uint32_t BAR_COLOUR = 0;

struct Layout {
    SDL_Surface* surface = nullptr;   // the window's, owned by SDL
    SDL_Rect area{};                  // where the frame lies on it
    bool direct = false;              // 32-bit xRGB, scaled by the column map below
};

Layout layout;
SDL_Surface* frameSurface = nullptr;   // wraps the frame buffer for SDL's blit; no pixels of its own
uint16_t columnSource[MAX_MAPPED_WIDTH];   // frame column shown in each column of the area
// The first column (row) of the area that shows frame column (row) i or a later one: frame
// columns x0..x1 show in area columns columnStart[x0] to columnStart[x1 + 1] - 1.
int32_t columnStart[DISPLAY_WIDTH + 1];
int32_t rowStart[DISPLAY_HEIGHT + 1];
SDL_Rect shownRects[WINDOW_RECTS_MAX];

bool IsXrgb(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u && format->Gmask == 0x0000FF00u &&
           format->Bmask == 0x000000FFu;
}

// The largest area of the frame's aspect that fits, centred.
SDL_Rect FittedArea(int32_t width, int32_t height) {
    SDL_Rect area{0, 0, width, height};
    if (static_cast<int64_t>(width) * DISPLAY_HEIGHT > static_cast<int64_t>(height) * DISPLAY_WIDTH) {
        area.w = static_cast<int32_t>(static_cast<int64_t>(height) * DISPLAY_WIDTH / DISPLAY_HEIGHT);
    } else {
        area.h = static_cast<int32_t>(static_cast<int64_t>(width) * DISPLAY_HEIGHT / DISPLAY_WIDTH);
    }
    area.x = (width - area.w) / 2;
    area.y = (height - area.h) / 2;
    return area;
}

// Sampling at each target pixel's centre picks the frame pixel under it.
int32_t SourceIndex(int32_t target, int32_t targetSize, int32_t sourceSize) {
    return static_cast<int32_t>((2 * static_cast<int64_t>(target) + 1) * sourceSize / (2 * static_cast<int64_t>(targetSize)));
}

uint32_t* SurfaceRow(int32_t y) {
    auto* bytes = static_cast<uint8_t*>(layout.surface->pixels);
    return reinterpret_cast<uint32_t*>(bytes + static_cast<int64_t>(y) * layout.surface->pitch);
}

void MapStarts(int32_t* start, int32_t sourceSize, int32_t targetSize) {
    int32_t next = 0;
    for (int32_t target = 0; target < targetSize; ++target) {
        const int32_t source = SourceIndex(target, targetSize, sourceSize);
        while (next <= source) start[next++] = target;
    }
    while (next <= sourceSize) start[next++] = targetSize;
}

// The part of the area that shows frame pixels `r`, in the area's own coordinates; may be empty
// where the area is smaller than the frame.
SDL_Rect AreaPart(const FrameRect& r) {
    const int32_t left = columnStart[r.x];
    const int32_t top = rowStart[r.y];
    return {left, top, columnStart[r.x + r.w] - left, rowStart[r.y + r.h] - top};
}

// Copies part `p` of the area (its own coordinates) from the frame.
void CopyScaledPart(const uint32_t* frame, const SDL_Rect& p) {
    const SDL_Rect& a = layout.area;
    const size_t bytes = static_cast<size_t>(p.w) * 4;
    int32_t previousSource = -1;
    for (int32_t y = p.y; y < p.y + p.h; ++y) {
        uint32_t* out = SurfaceRow(a.y + y) + a.x + p.x;
        const int32_t source = SourceIndex(y, a.h, DISPLAY_HEIGHT);
        if (source == previousSource) {
            std::memcpy(out, SurfaceRow(a.y + y - 1) + a.x + p.x, bytes);
            continue;
        }
        const uint32_t* in = frame + static_cast<int64_t>(source) * DISPLAY_WIDTH;
        if (a.w == DISPLAY_WIDTH) {
            std::memcpy(out, in + p.x, bytes);
        } else {
            for (int32_t x = 0; x < p.w; ++x) out[x] = in[columnSource[p.x + x]];
        }
        previousSource = source;
    }
}

bool LockWindowPixels() {
    if (layout.surface == nullptr) return false;
    return !SDL_MUSTLOCK(layout.surface) || SDL_LockSurface(layout.surface) == 0;
}

void UnlockWindowPixels() {
    if (SDL_MUSTLOCK(layout.surface)) SDL_UnlockSurface(layout.surface);
}

bool WrapFrame() {
    if (frameSurface != nullptr) return true;
    frameSurface = SDL_CreateRGBSurfaceWithFormatFrom(FramePixels(), DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH,
                                                      DISPLAY_WIDTH * 4, SDL_PIXELFORMAT_ARGB8888);
    // The frame's alpha byte means nothing: copied, never blended.
    if (frameSurface != nullptr) SDL_SetSurfaceBlendMode(frameSurface, SDL_BLENDMODE_NONE);
    return frameSurface != nullptr;
}

}  // namespace

bool FitFrameToWindow(SDL_Window* window) {
    layout.surface = SDL_GetWindowSurface(window);
    if (layout.surface == nullptr || !WrapFrame()) return false;
    layout.area = FittedArea(layout.surface->w, layout.surface->h);
    layout.direct = IsXrgb(layout.surface->format) && layout.area.w <= MAX_MAPPED_WIDTH;
    for (int32_t x = 0; layout.direct && x < layout.area.w; ++x) {
        columnSource[x] = static_cast<uint16_t>(SourceIndex(x, layout.area.w, DISPLAY_WIDTH));
    }
    MapStarts(columnStart, DISPLAY_WIDTH, layout.area.w);
    MapStarts(rowStart, DISPLAY_HEIGHT, layout.area.h);
    SDL_FillRect(layout.surface, nullptr, BAR_COLOUR);
    return true;
}

void CopyFrameToWindow(const uint32_t* frame) {
    if (!LockWindowPixels()) return;
    if (layout.direct) {
        CopyScaledPart(frame, {0, 0, layout.area.w, layout.area.h});
    } else {
        SDL_Rect area = layout.area;
        SDL_BlitScaled(frameSurface, nullptr, layout.surface, &area);
    }
    UnlockWindowPixels();
}

void CopyFrameRectsToWindow(const uint32_t* frame, const FrameRect* rects, int32_t count) {
    if (!layout.direct) {
        CopyFrameToWindow(frame);
        return;
    }
    if (!LockWindowPixels()) return;
    for (int32_t i = 0; i < count; ++i) CopyScaledPart(frame, AreaPart(rects[i]));
    UnlockWindowPixels();
}

void ShowWindowPixels(SDL_Window* window) { SDL_UpdateWindowSurface(window); }

void ShowWindowRects(SDL_Window* window, const FrameRect* rects, int32_t count) {
    if (!layout.direct) {
        ShowWindowPixels(window);
        return;
    }
    int32_t shown = 0;
    for (int32_t i = 0; i < count && shown < WINDOW_RECTS_MAX; ++i) {
        const SDL_Rect part = AreaPart(rects[i]);
        if (part.w > 0 && part.h > 0) shownRects[shown++] = {layout.area.x + part.x, layout.area.y + part.y, part.w, part.h};
    }
    if (shown > 0) SDL_UpdateWindowSurfaceRects(window, shownRects, shown);
}
