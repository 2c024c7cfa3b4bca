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

void CopyScaledRows(const uint32_t* frame) {
    const SDL_Rect& a = layout.area;
    int32_t previousSource = -1;
    for (int32_t y = 0; y < a.h; ++y) {
        uint32_t* out = SurfaceRow(a.y + y) + a.x;
        const int32_t source = SourceIndex(y, a.h, DISPLAY_HEIGHT);
        if (source == previousSource) {
            std::memcpy(out, SurfaceRow(a.y + y - 1) + a.x, static_cast<size_t>(a.w) * 4);
            continue;
        }
        const uint32_t* in = frame + static_cast<int64_t>(source) * DISPLAY_WIDTH;
        if (a.w == DISPLAY_WIDTH) {
            std::memcpy(out, in, DISPLAY_WIDTH * 4);
        } else {
            for (int32_t x = 0; x < a.w; ++x) out[x] = in[columnSource[x]];
        }
        previousSource = source;
    }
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
    SDL_FillRect(layout.surface, nullptr, BAR_COLOUR);
    return true;
}

void CopyFrameToWindow(const uint32_t* frame) {
    if (layout.surface == nullptr) return;
    if (SDL_MUSTLOCK(layout.surface) && SDL_LockSurface(layout.surface) != 0) return;
    if (layout.direct) {
        CopyScaledRows(frame);
    } else {
        SDL_Rect area = layout.area;
        SDL_BlitScaled(frameSurface, nullptr, layout.surface, &area);
    }
    if (SDL_MUSTLOCK(layout.surface)) SDL_UnlockSurface(layout.surface);
}

void ShowWindowPixels(SDL_Window* window) { SDL_UpdateWindowSurface(window); }
