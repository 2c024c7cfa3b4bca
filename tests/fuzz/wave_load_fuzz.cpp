// libFuzzer target: any bytes as a sample file, through the sample loader and the RIFF reader.
//
// Each input is written to a file and loaded with SoundLoad into two slots on the scripted sound
// device, as the show loads its samples. A wrong format ends the program through EndProgram,
// which the scripted display turns into an exception; every other outcome returns.
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/scripted/sound_output_scripted.h"
#include "sound/sound.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

constexpr int RESET_DISPLAY_EVERY = 4096;   // clears the recorded error messages now and then

std::string InputPath() {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/wave_load_fuzz_" + std::to_string(getpid()) + ".wav";
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = InputPath();
    static int runs = 0;
    if (runs++ % RESET_DISPLAY_EVERY == 0) ScriptedReset();
    WriteInput(path, data, size);
    ScriptedSoundReset();
    SoundReset();
    SoundSetFormat(2, 11025, 8);
    if (SoundInit(nullptr) != 0) std::abort();
    try {
        SoundLoad(1, path.c_str(), 2);
        SoundShutdown();
    } catch (const ProgramEnded& ended) {
        if (ended.code != 1) std::abort();
    }
    return 0;
}
