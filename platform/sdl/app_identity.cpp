// The program's name and icon as the desktop shows them.
#include "platform/sdl/app_identity.h"

#include "platform/sdl/window_icon_pixels.h"

namespace {

constexpr char APP_NAME[] = "Korvalen 2009";
constexpr int BITS_PER_PIXEL = 32;

}  // namespace

void NameApplication() {
    SDL_SetHint(SDL_HINT_APP_NAME, APP_NAME);
    // The name the sound server lists the show's stream under.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, APP_NAME);
}

// SDL copies the pixels into the window's icon property, so the surface lives only for the call.
void SetWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(WINDOW_ICON_PIXELS), WINDOW_ICON_SIDE, WINDOW_ICON_SIDE, BITS_PER_PIXEL,
        WINDOW_ICON_SIDE * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;   // the window keeps the desktop's default icon
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
