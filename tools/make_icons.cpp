// Renders a burst of the show through the scripted display and writes the program's icons from it:
// PNG files of the sizes asked for (the desktop's icon theme, the browser version's web app), and,
// when asked, a C++ source holding the window icon's pixels for the SDL back end.
//
// The burst is the show's own: the pool, the round-burst launcher, the motion pass and the
// renderer with its glow pass, seeded as the show is, so a rebuild writes the same files.
#include "particles/launchers.h"
#include "particles/pool.h"
#include "particles/renderer.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/sdl/window_icon_pixels.h"
#include "show/show.h"
#include "tools/png_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float FRAME_SECONDS = 1.0f / 60;
constexpr int32_t BURST_FRAMES = 75;        // the burst at 1.25 s: wide open, trails still bright
constexpr int32_t CROP_SIZE = 256;          // the desktop's largest icon is the frame pixel for pixel
constexpr int32_t ICON_SIZE_MIN = 16;
constexpr int32_t ICON_SIZE_MAX = 1024;
constexpr char WINDOW_ICON_OPTION[] = "--window-icon";
constexpr int32_t CROP_DROP = 12;           // pixels the crop sits below the centre: the sparks fall
constexpr double CORNER_RADIUS = 0.18;      // of the icon's side
constexpr int32_t EDGE_SUBSAMPLES = 4;      // per axis, for the rounded corners' coverage
constexpr uint32_t BACKDROP = 0xFF000000u;  // the night sky the frame starts with

struct Point {
    int32_t x, y;
};

// A round burst into an empty sky; returns where it started.
Point RenderBurst() {
    ScriptedReset();
    OpenDisplay();
    ReadScreenMetrics();
    ClearParticles();
    SeedRandom(SHOW_SEED);
    LaunchRoundBurst();
    const Particle& first = Particles().slots[0];
    const Point centre{static_cast<int32_t>(first.x), static_cast<int32_t>(first.y)};
    for (int32_t frame = 0; frame < BURST_FRAMES; ++frame) {
        UpdateParticles(FRAME_SECONDS);
        RenderFrame();
    }
    return centre;
}

// The square of the frame around the burst, kept inside the frame.
RgbaPicture Crop(Point centre) {
    const ScreenMetrics& screen = Screen();
    const int32_t left = std::clamp(centre.x - CROP_SIZE / 2, 0, screen.width - CROP_SIZE);
    const int32_t top = std::clamp(centre.y + CROP_DROP - CROP_SIZE / 2, 0, screen.height - CROP_SIZE);
    RgbaPicture crop{CROP_SIZE, CROP_SIZE, {}};
    const uint32_t* frame = FramePixels();
    const int32_t rowWords = screen.pitch / 4;
    for (int32_t y = 0; y < CROP_SIZE; ++y) {
        for (int32_t x = 0; x < CROP_SIZE; ++x) {
            // The frame's alpha byte means nothing to the display: every pixel is opaque.
            crop.pixels.push_back(frame[(top + y) * rowWords + left + x] | BACKDROP);
        }
    }
    return crop;
}

// Area average for shrinking: each target pixel is the mean of the source pixels whose top-left
// corners fall in it. Enlarging repeats each source pixel, so the sparks stay crisp dots.
RgbaPicture Scale(const RgbaPicture& source, int32_t size) {
    RgbaPicture scaled{size, size, {}};
    for (int32_t ty = 0; ty < size; ++ty) {
        const int32_t y0 = ty * source.height / size;
        const int32_t y1 = std::max(y0 + 1, (ty + 1) * source.height / size);
        for (int32_t tx = 0; tx < size; ++tx) {
            const int32_t x0 = tx * source.width / size;
            const int32_t x1 = std::max(x0 + 1, (tx + 1) * source.width / size);
            uint64_t sums[4] = {0, 0, 0, 0};
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t p = source.pixels[static_cast<size_t>(y) * source.width + x];
                    for (int c = 0; c < 4; ++c) sums[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
            uint32_t mean = 0;
            for (int c = 0; c < 4; ++c) mean |= static_cast<uint32_t>((sums[c] + count / 2) / count) << (8 * c);
            scaled.pixels.push_back(mean);
        }
    }
    return scaled;
}

// Share of the pixel (x, y) inside a square of side `size` with rounded corners.
double RoundedSquareCoverage(int32_t x, int32_t y, int32_t size) {
    const double radius = CORNER_RADIUS * size;
    int32_t inside = 0;
    for (int32_t sy = 0; sy < EDGE_SUBSAMPLES; ++sy) {
        for (int32_t sx = 0; sx < EDGE_SUBSAMPLES; ++sx) {
            const double px = x + (sx + 0.5) / EDGE_SUBSAMPLES, py = y + (sy + 0.5) / EDGE_SUBSAMPLES;
            // Distance beyond the inner square whose corners are the arcs' centres.
            const double dx = std::max({radius - px, px - (size - radius), 0.0});
            const double dy = std::max({radius - py, py - (size - radius), 0.0});
            inside += dx * dx + dy * dy <= radius * radius;
        }
    }
    return static_cast<double>(inside) / (EDGE_SUBSAMPLES * EDGE_SUBSAMPLES);
}

// The icon is a tile of night sky with rounded corners; outside them it is transparent.
void RoundCorners(RgbaPicture& icon) {
    for (int32_t y = 0; y < icon.height; ++y) {
        for (int32_t x = 0; x < icon.width; ++x) {
            uint32_t& p = icon.pixels[static_cast<size_t>(y) * icon.width + x];
            const double alpha = std::round(RoundedSquareCoverage(x, y, icon.width) * ((p >> 24) & 0xFF));
            p = (p & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
        }
    }
}

RgbaPicture Icon(const RgbaPicture& crop, int32_t size) {
    RgbaPicture icon = Scale(crop, size);
    RoundCorners(icon);
    return icon;
}

// The window icon as a C++ array of 0xAARRGGBB words, row by row.
bool WriteWindowIconSource(const std::string& path, const RgbaPicture& icon) {
    std::ofstream file(path);
    file << "// The window icon, " << icon.width << "x" << icon.height
         << " pixels 0xAARRGGBB row by row. Written by make_icons; do not edit.\n"
         << "#include \"platform/sdl/window_icon_pixels.h\"\n\n"
         << "const uint32_t WINDOW_ICON_PIXELS[WINDOW_ICON_SIDE * WINDOW_ICON_SIDE] = {\n";
    char word[16];
    for (size_t i = 0; i < icon.pixels.size(); ++i) {
        std::snprintf(word, sizeof word, "0x%08Xu,", icon.pixels[i]);
        file << (i % 8 == 0 ? "    " : " ") << word << (i % 8 == 7 ? "\n" : "");
    }
    file << "};\n";
    return static_cast<bool>(file);
}

}  // namespace

struct Request {
    std::string iconDir;
    std::vector<int32_t> sizes;
    std::string windowIconSource;   // empty: none asked for
};

bool ParseRequest(int argc, char** argv, Request& request) {
    if (argc < 3) return false;
    request.iconDir = argv[1];
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], WINDOW_ICON_OPTION) == 0) {
            if (++i == argc) return false;
            request.windowIconSource = argv[i];
            continue;
        }
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < ICON_SIZE_MIN || size > ICON_SIZE_MAX) return false;
        request.sizes.push_back(static_cast<int32_t>(size));
    }
    return !request.sizes.empty();
}

int main(int argc, char** argv) {
    Request request;
    if (!ParseRequest(argc, argv, request)) {
        std::fprintf(stderr, "usage: %s <icon directory> <size>... [%s <window icon source>]\n"
                     "  sizes from %d to %d pixels; writes icon-<size>.png for each\n",
                     argv[0], WINDOW_ICON_OPTION, ICON_SIZE_MIN, ICON_SIZE_MAX);
        return 2;
    }
    const RgbaPicture crop = Crop(RenderBurst());
    for (int32_t size : request.sizes) {
        const std::string path = request.iconDir + "/icon-" + std::to_string(size) + ".png";
        if (!WritePng(path, Icon(crop, size))) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    const std::string& source = request.windowIconSource;
    if (!source.empty() && !WriteWindowIconSource(source, Icon(crop, WINDOW_ICON_SIDE))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], source.c_str());
        return 1;
    }
    return 0;
}
