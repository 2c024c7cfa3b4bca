// The show's five generated samples mixed as the show can play them at once: levels that leave room.
#include "platform/sound_mixer.h"
#include "platform/sound_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS = 8;
constexpr uint32_t SAMPLE_RATE = 11025;
constexpr uint32_t HEADER_BYTES = 12;   // "RIFF", size, "WAVE"
constexpr uint32_t CHUNK_HEADER_BYTES = 8;

// The bytes of the "data" chunk of a generated sample; empty when there is none.
std::shared_ptr<SampleStore> SampleData(const std::string& name) {
    std::ifstream file(std::string(SAMPLE_DIR) + "/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    for (size_t at = HEADER_BYTES; at + CHUNK_HEADER_BYTES <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], sizeof size);
        const size_t data = at + CHUNK_HEADER_BYTES;
        if (std::memcmp(&bytes[at], "data", 4) == 0 && data + size <= bytes.size())
            return std::make_shared<SampleStore>(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(data + size));
        at = data + size + size % 2;
    }
    return std::make_shared<SampleStore>();
}

// The eight slots the show fills, by file: 0c in slot 0, 0a in 1, 0b in 2, 0d in 3 and 4, 0e in 5 to 7.
const char* const SLOT_FILES[] = {"0c.wav", "0a.wav", "0b.wav", "0d.wav", "0d.wav", "0e.wav", "0e.wav", "0e.wav"};

// Every slot started at the show's settings (full volume, centre, the samples' own rate), slot i
// after i × `stagger` output frames, as launches in consecutive passes of the show loop start
// them; mixed to the end. Returns the largest magnitude and how many output samples hit the clamp.
std::pair<int32_t, size_t> MixAllSlots(uint32_t outputRate, uint32_t stagger) {
    SoundMixer mixer{outputRate};
    int32_t voices[std::size(SLOT_FILES)];
    for (size_t i = 0; i < std::size(SLOT_FILES); ++i) {
        voices[i] = mixer.AddVoice({SampleData(SLOT_FILES[i]), CHANNELS, BITS, SAMPLE_RATE, SOUND_VOLUME_FULL, 0});
        EXPECT_GE(voices[i], 0) << SLOT_FILES[i];
    }
    std::vector<int16_t> block(2 * std::max<uint32_t>(stagger, 1));
    int32_t peak = 0;
    size_t clamped = 0;
    auto mix = [&] {
        mixer.Mix(block.data(), static_cast<uint32_t>(block.size() / 2));
        for (int16_t s : block) {
            peak = std::max(peak, std::abs(int32_t{s}));
            clamped += s == INT16_MAX || s == INT16_MIN;
        }
    };
    for (int32_t voice : voices) {
        mixer.Play(voice, false);
        if (stagger > 0) mix();
    }
    while (mixer.Sounding()) mix();
    return {peak, clamped};
}

TEST(SampleMix, AllEightSlotsTogetherNeverClip) {
    const struct {
        uint32_t outputRate;
        uint32_t stagger;   // output frames between two starts
    } cases[] = {{48000, 0}, {44100, 0}, {48000, 48}, {48000, 96}, {22050, 0}};
    for (const auto& c : cases) {
        const auto [peak, clamped] = MixAllSlots(c.outputRate, c.stagger);
        SCOPED_TRACE(::testing::Message() << c.outputRate << " Hz, starts " << c.stagger << " frames apart, peak " << peak);
        EXPECT_EQ(clamped, 0u);
        // Loud enough to be worth hearing: the mix of all eight uses most of the range.
        EXPECT_GT(peak, INT16_MAX / 2);
    }
}

}  // namespace
