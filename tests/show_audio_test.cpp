// Whole runs of the show through the scripted display with the real SDL sound output on SDL's "disk"
// audio driver, which writes the device's stream to a file in real time instead of to a sound card.
//
// The device asks for 16-bit stereo and lets SDL change only the rate, so the file holds signed
// 16-bit samples in the machine's byte order, whatever rate it runs at.
#include "scripted_fixture.h"
#include "show/show.h"
#include "sound/sound.h"
#include "wave_files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char ESC[] = "\x1b";
constexpr const char* SAMPLE_NAMES[] = {"0a.wav", "0b.wav", "0c.wav", "0d.wav", "0e.wav"};
constexpr uint32_t REQUESTED_STREAM_BYTES_PER_SECOND = 48000 * 2 * sizeof(int16_t);

class ShowAudio : public ScriptedTest {
protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        SoundReset();
        for (const char* name : SAMPLE_NAMES)
            std::filesystem::copy_file(std::filesystem::path(SAMPLE_DIR) / name, name);
        streamFile = std::filesystem::absolute("stream.raw").string();
        // SDL reads both when the audio subsystem starts, which the show does after its title.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", streamFile.c_str(), 1);
    }

    ScratchDirectory scratch;
    std::string streamFile;
};

bool AnySoundPlaying() {
    for (SoundBuffer* buffer : TheSoundSlots().slots) {
        uint32_t status = 0;
        if (buffer && buffer->GetStatus(&status) == SOUND_OK && status != 0) return true;
    }
    return false;
}

std::vector<int16_t> ReadStream(const std::string& path) {
    std::vector<int16_t> samples(std::filesystem::file_size(path) / sizeof(int16_t));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
    return samples;
}

// Waits, for at most half a minute of real time, until the stream file holds `bytes`.
bool WaitForStreamBytes(const std::string& path, uintmax_t bytes) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code absent;
    while (std::filesystem::file_size(path, absent) < bytes || absent) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(ShowAudio, GreetingIsSilentAndLaunchesAreHeard) {
    // The show's clock is virtual but the disk driver streams in real time: each frame waits until
    // the real time since the start has caught up with half the virtual time, so the launches
    // after ~5.2 s of show come after ~2.6 s of streamed silence and sound for a while before Esc.
    constexpr double ESC_AT = 7.5;
    constexpr double VIRTUAL_PER_REAL = 2.0;
    ScriptKey(0.1, "t");
    ScriptKey(ESC_AT, ESC);
    const auto start = std::chrono::steady_clock::now();
    // Bytes in the file while nothing had played yet: the size is read before the status, and a
    // launch sound lasts longer than a frame, so all of them were mixed before the first launch.
    uintmax_t silentBytes = 0;
    bool launched = false;
    bool heardLongEnough = false;
    ScriptedOnPresent([&] {
        const double now = ScriptedClock();
        if (now < ESC_AT) std::this_thread::sleep_until(start + std::chrono::duration<double>(now / VIRTUAL_PER_REAL));
        // On a busy machine the disk driver falls behind real time: before the Esc is taken, give it
        // time to stream well over half a second past the first launch.
        if (launched && !heardLongEnough && now >= ESC_AT - 0.1) {
            heardLongEnough = WaitForStreamBytes(streamFile, silentBytes + REQUESTED_STREAM_BYTES_PER_SECOND);
        }
        if (launched) return;
        std::error_code absent;
        const uintmax_t bytes = std::filesystem::file_size(streamFile, absent);
        if (AnySoundPlaying())
            launched = true;
        else if (!absent)
            silentBytes = bytes;
    });
    ASSERT_EQ(RunToEnd(), 0);
    ASSERT_TRUE(launched) << "a launch played a sound before Esc";

    // The device is closed, so the whole stream is in the file.
    const std::vector<int16_t> stream = ReadStream(streamFile);
    const size_t silent = silentBytes / sizeof(int16_t);
    ASSERT_GT(silentBytes, REQUESTED_STREAM_BYTES_PER_SECOND / 2)
        << "half a second or more streamed before the launches";
    ASSERT_GT(stream.size(), silent + REQUESTED_STREAM_BYTES_PER_SECOND / sizeof(int16_t) / 2)
        << "half a second or more streamed after the first launch";
    const auto firstSound = std::find_if(stream.begin(), stream.end(), [](int16_t s) { return s != 0; });
    EXPECT_GE(static_cast<size_t>(firstSound - stream.begin()), silent)
        << "sound within the " << silentBytes << " bytes before the first launch";

    int32_t peak = 0;
    double squares = 0;
    for (size_t i = silent; i < stream.size(); ++i) {
        peak = std::max(peak, std::abs(int32_t{stream[i]}));
        const double s = stream[i];
        squares += s * s;
    }
    const double rms = std::sqrt(squares / static_cast<double>(stream.size() - silent));
    // The samples leave room for eight at once; one or two of them still reach thousands.
    EXPECT_GT(peak, 8000);
    EXPECT_GT(rms, 1000.0);
}

TEST_F(ShowAudio, WithoutAnAudioDriverItSaysSoAndEndsAfterAKey) {
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    ScriptKey(0.1, "t");
    ScriptKey(2.0, "q");
    EXPECT_EQ(RunToEnd(), 0);
    ASSERT_EQ(ScriptedMessages().size(), 1u);
    EXPECT_EQ(ScriptedMessages()[0].caption, "Sonobox");
    ASSERT_EQ(ScriptedPrintedLines().size(), 1u);
    EXPECT_EQ(ScriptedPrintedLines()[0], "Error: no Sound available!");
    EXPECT_GE(ScriptedClock(), 2.0) << "waited for the key";
    EXPECT_EQ(LiveSlots(), 0) << "no show";
    EXPECT_FALSE(std::filesystem::exists(streamFile));
}

}  // namespace
