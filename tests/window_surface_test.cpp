// The frame scaled into a window's pixels, part by part: after copying only the parts that
// changed, the window holds what a copy of the whole frame would give, on windows of any size.
// Runs on SDL's dummy video driver, which keeps a window's pixels in memory.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/sdl/window_surface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

class WindowSurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // The window's pixels row by row.
    static std::vector<uint32_t> WindowPixels(SDL_Window* window) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        std::vector<uint32_t> pixels(static_cast<size_t>(surface->w) * surface->h);
        for (int32_t y = 0; y < surface->h; ++y) {
            std::memcpy(&pixels[static_cast<size_t>(y) * surface->w],
                        static_cast<const uint8_t*>(surface->pixels) + static_cast<int64_t>(y) * surface->pitch,
                        static_cast<size_t>(surface->w) * 4);
        }
        return pixels;
    }
};

struct Part {
    FrameRect rect;
    uint32_t colour;
};

// Window sizes: the frame's own, larger with bars at the sides or at the top and bottom, and
// smaller, where some frame pixels show nowhere. Parts: single pixels at the frame's corners and
// edges, chunk-like blocks, a thin column and a thin row.
TEST_F(WindowSurfaceTest, CopyingTheChangedPartsEqualsCopyingTheWholeFrame) {
    const struct {
        int w;
        int h;
    } windows[] = {{800, 600}, {1920, 1080}, {1024, 768}, {900, 1200}, {640, 480}, {333, 250}};
    const Part parts[] = {
        {{0, 0, 1, 1}, 0x00FF0000u},       {{799, 599, 1, 1}, 0x0000FF00u}, {{799, 0, 1, 1}, 0x000000FFu},
        {{0, 599, 1, 1}, 0x00FFFFFFu},     {{96, 97, 32, 8}, 0x00123456u},  {{768, 585, 32, 15}, 0x00ABCDEFu},
        {{401, 0, 1, 600}, 0x00808080u},   {{0, 301, 800, 1}, 0x00FFFF00u}, {{250, 17, 64, 16}, 0x00C0FFEEu},
    };
    std::vector<FrameRect> rects;
    for (const Part& part : parts) rects.push_back(part.rect);
    uint32_t* frame = FramePixels();
    for (const auto& size : windows) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        SDL_Window* window = SDL_CreateWindow("", 0, 0, size.w, size.h, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ResetFrame();
        std::mt19937 random(static_cast<uint32_t>(size.w));
        for (int32_t i = 0; i < DISPLAY_WIDTH * DISPLAY_HEIGHT; ++i) frame[i] = random() & 0x00FFFFFFu;
        ASSERT_TRUE(FitFrameToWindow(window));
        CopyFrameToWindow(frame);
        for (const Part& part : parts) {
            for (int32_t y = part.rect.y; y < part.rect.y + part.rect.h; ++y) {
                for (int32_t x = part.rect.x; x < part.rect.x + part.rect.w; ++x) frame[y * DISPLAY_WIDTH + x] = part.colour;
            }
        }
        CopyFrameRectsToWindow(frame, rects.data(), static_cast<int32_t>(rects.size()));
        ShowWindowRects(window, rects.data(), static_cast<int32_t>(rects.size()));
        const std::vector<uint32_t> byParts = WindowPixels(window);
        CopyFrameToWindow(frame);
        EXPECT_TRUE(byParts == WindowPixels(window));
        SDL_DestroyWindow(window);
    }
}

}  // namespace
