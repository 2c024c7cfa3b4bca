// Writes the frames the browser test compares the page's canvas with, drawn by the show itself on the
// scripted back end: title.raw (the title before the fire), bottom.raw (the bottom line, as the
// show opens its sound device), closing.raw and final.raw (the first and last frame of the ending
// over a black screen). Each file is 800×600 little-endian 0xAARRGGBB words.
//
// Usage: reference_frames OUTPUT_DIR
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/sound_output.h"
#include "show/ending.h"
#include "show/show.h"

#include <cstdio>
#include <string>

namespace {

constexpr double KEY_AT_SECONDS = 0.5;
std::string outputDir;
bool failed = false;

void WriteFrame(const char* name) {
    const std::string path = outputDir + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const size_t words = static_cast<size_t>(DISPLAY_WIDTH) * DISPLAY_HEIGHT;
    if (file == nullptr || std::fwrite(FramePixels(), sizeof(uint32_t), words, file) != words) failed = true;
    if (file != nullptr && std::fclose(file) != 0) failed = true;
}

}  // namespace

// The show asks for its sound device right after drawing the bottom line; the run ends here.
SoundResult CreateSoundOutputDevice(SoundOutputDevice** device) {
    *device = nullptr;
    WriteFrame("bottom.raw");
    throw ScriptExhausted{"reference frames taken"};
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    outputDir = argv[1];

    ScriptedReset();
    ScriptKey(KEY_AT_SECONDS, " ");
    ScriptedOnPresent([] {
        if (ScriptedPresents() == 1) WriteFrame("title.raw");
    });
    try {
        RunShow();
    } catch (const ScriptExhausted&) {
    }

    ScriptedReset();
    OpenDisplay();
    ReadScreenMetrics();
    ScriptedOnPresent([] {
        if (ScriptedPresents() == 1) WriteFrame("closing.raw");
    });
    ShowEnding();
    WriteFrame("final.raw");
    return failed ? 1 : 0;
}
