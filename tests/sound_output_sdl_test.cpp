// The SDL sound output device, run on SDL's "disk" audio driver, which writes the device's stream
// (16-bit stereo at 48000 Hz, as the device asks for) to a file instead of a sound card.
#include "platform/sound_mixer.h"
#include "platform/sound_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// A buffer at this rate gives one buffer frame per stream frame. Its play cursor in bytes, divided
// by MONO_16_BLOCK, therefore counts stream frames.
constexpr uint32_t STREAM_RATE = 48000;
// A 16-bit mono frame takes 2 bytes.
constexpr uint32_t MONO_16_BLOCK = 2;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(2);
// Generous: the disk driver paces the stream in real time and the machine may be busy.
constexpr auto PATIENCE = std::chrono::seconds(10);

SoundFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
    const auto blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return {SOUND_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

// It fills the size field and the flags, but not the format. The description only points at the
// caller's format, which must outlive it.
SoundBufferDesc Secondary(const SoundFormat& format, uint32_t bytes) {
    return {sizeof(SoundBufferDesc),
            SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_FREQUENCY | SOUND_BUFFER_CTRL_PAN | SOUND_BUFFER_CTRL_VOLUME,
            bytes, 0, &format, {}};
}

// Waits until `done` holds; false when it never did.
bool WaitFor(const std::function<bool()>& done) {
    // A steady clock is used so a change to the wall clock cannot cut the wait short or stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
        // The deadline is checked only after done() fails, so a condition that already holds
        // returns true even once time has run out.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
}

uint32_t PlayCursor(SoundBuffer* buffer) {
    uint32_t play = 0;
    uint32_t write = 0;
    // EXPECT reports a failed call but still returns the preset 0, so a WaitFor on the cursor
    // keeps polling until its deadline.
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), SOUND_OK);
    return play;
}

uint32_t StatusOf(SoundBuffer* buffer) {
    uint32_t status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), SOUND_OK);
    return status;
}

TEST(SdlSoundDevice, UnknownAudioDriverMeansNoDevice) {
    // setenv changes the process environment for every later test. SetUp sets the driver again
    // before each device it creates.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    // The output is preset to its own address, so the check below proves that failure writes null.
    SoundOutputDevice* device = reinterpret_cast<SoundOutputDevice*>(&device);
    EXPECT_EQ(CreateSoundOutputDevice(&device), SOUND_ERROR_NO_DEVICE);
    EXPECT_EQ(device, nullptr);
}

class SdlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs six trailing X characters and replaces them in place. std::string::data
        // gives a writable buffer since C++17.
        std::string pattern = (std::filesystem::temp_directory_path() / "sound_sdl_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        streamPath_ = directory_ / "stream.raw";
        // The driver settings must be in the environment before the device is created, since SDL
        // reads them when audio starts.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", streamPath_.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");   // real-time pacing
        ASSERT_EQ(CreateSoundOutputDevice(&device_), SOUND_OK);
        ASSERT_NE(device_, nullptr);
    }

    void TearDown() override {
        // Buffers go first, then the device. Tests that release buffers themselves clear the list
        // so nothing is released twice.
        for (SoundBuffer* buffer : buffers_) buffer->Release();
        ReleaseDevice();
        std::filesystem::remove_all(directory_);
    }

    void ReleaseDevice() {
        // Setting the pointer to null makes a second call, such as the one in TearDown after a
        // test already released it, do nothing.
        if (device_) {
            // 0 references left means nothing else holds the device.
            EXPECT_EQ(device_->Release(), 0u);
        }
        device_ = nullptr;
    }

    SoundBuffer* Make(const SoundFormat& format, uint32_t bytes) {
        SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(Secondary(format, bytes), &buffer), SOUND_OK);
        // Recording the buffer lets TearDown release it. A failed creation returns null and is
        // left out.
        if (buffer) buffers_.push_back(buffer);
        return buffer;
    }

    // A 16-bit mono buffer at the stream's rate holding `frames` frames of `level`.
    SoundBuffer* Constant(int16_t level, uint32_t frames) {
        // For example, 960 frames take 1920 bytes.
        SoundBuffer* buffer = Make(Pcm(1, 16, STREAM_RATE), frames * MONO_16_BLOCK);
        void* region = nullptr;
        uint32_t size = 0;
        // Locking from 0 over the whole buffer never wraps, so all frames arrive in one region and
        // the second outputs can be null.
        EXPECT_EQ(buffer->Lock(0, frames * MONO_16_BLOCK, &region, &size, nullptr, nullptr, 0), SOUND_OK);
        std::fill_n(static_cast<int16_t*>(region), frames, level);
        EXPECT_EQ(buffer->Unlock(region, size, nullptr, 0), SOUND_OK);
        return buffer;
    }

    // The left channel of the stream written so far; complete once the device is released.
    std::vector<int16_t> StreamLeft() const {
        std::ifstream file(streamPath_, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::vector<int16_t> left(bytes.size() / 4);
        for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 4 * i, 2);
        return left;
    }

    SoundOutputDevice* device_ = nullptr;
    std::vector<SoundBuffer*> buffers_;
    std::filesystem::path directory_;
    std::filesystem::path streamPath_;
};

// A quiet looping buffer A serves as a clock: its play cursor counts the stream frames since its
// first one. B, played after reading that cursor, must start in the block being mixed then or the
// next: no later than one device block after the call.
TEST_F(SdlDeviceTest, PlayedBufferReachesTheStreamWithinOneBlock) {
    // QUIET is nonzero so the clock's first stream frame is the first nonzero sample. It is also
    // low enough that a sum above 250 can only come from the loud sound.
    constexpr int16_t QUIET = 200;
    constexpr int16_t LOUD = 16000;
    // Ten seconds of clock cannot wrap within the test, so its cursor keeps counting frames from
    // its start.
    constexpr uint32_t CLOCK_FRAMES = 10 * STREAM_RATE;
    SoundBuffer* clock = Constant(QUIET, CLOCK_FRAMES);
    SoundBuffer* sound = Constant(LOUD, STREAM_RATE / 10);
    ASSERT_EQ(clock->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    // Waiting three device blocks ensures the stream is already running when the cursor is read.
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(clock) >= 3 * SOUND_DEVICE_BLOCK_FRAMES * MONO_16_BLOCK; }));

    const uint32_t clockFramesAtPlay = PlayCursor(clock) / MONO_16_BLOCK;
    ASSERT_EQ(sound->Play(0, 0, 0), SOUND_OK);
    ASSERT_TRUE(WaitFor([&] { return StatusOf(sound) == 0; }));
    // Releasing the device finishes the stream file before it is read.
    ReleaseDevice();

    const std::vector<int16_t> left = StreamLeft();
    const auto clockStart = std::find_if(left.begin(), left.end(), [](int16_t s) { return s != 0; });
    const auto soundStart = std::find_if(left.begin(), left.end(), [](int16_t s) { return s > QUIET + QUIET / 4; });
    ASSERT_NE(soundStart, left.end()) << "the played buffer never reached the stream";
    // A peak above LOUD shows the sound was added on top of the still-playing clock.
    EXPECT_GT(*std::max_element(left.begin(), left.end()), LOUD);
    // For example, if the clock read 3000 frames at Play and the sound starts 3400 frames after
    // the clock's first frame, the delay is 400. It must lie between 0 and one device block.
    const auto delay = (soundStart - clockStart) - static_cast<std::ptrdiff_t>(clockFramesAtPlay);
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, static_cast<std::ptrdiff_t>(SOUND_DEVICE_BLOCK_FRAMES));
}

TEST_F(SdlDeviceTest, NewBuffersStartSilentWithTheirFormatsSettings) {
    struct Case {
        SoundFormat format;
        uint8_t silence;
    };
    // 8-bit samples are unsigned, so their silence is 0x80. 16-bit samples are signed, so theirs
    // is 0.
    const Case cases[] = {{Pcm(1, 8, 11025), 0x80}, {Pcm(2, 8, 22050), 0x80}, {Pcm(2, 16, 44100), 0}};
    constexpr uint32_t BYTES = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format.bitsPerSample << "-bit at " << c.format.samplesPerSec);
        SoundBuffer* buffer = Make(c.format, BYTES);
        // The outputs are preset to nonzero values so the checks prove each getter wrote them.
        uint32_t frequency = 0, status = 1, play = 1, write = 1;
        int32_t volume = 1, pan = 1;
        EXPECT_EQ(buffer->GetFrequency(&frequency), SOUND_OK);
        EXPECT_EQ(buffer->GetVolume(&volume), SOUND_OK);
        EXPECT_EQ(buffer->GetPan(&pan), SOUND_OK);
        EXPECT_EQ(buffer->GetStatus(&status), SOUND_OK);
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), SOUND_OK);
        EXPECT_EQ(frequency, c.format.samplesPerSec);
        EXPECT_EQ(volume, SOUND_VOLUME_FULL);
        EXPECT_EQ(pan, 0);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(play, 0u);
        EXPECT_EQ(write, 0u);

        void* region = nullptr;
        uint32_t size = 0;
        // Locking the whole buffer exposes every byte, so all of them must hold the silence value.
        ASSERT_EQ(buffer->Lock(0, BYTES, &region, &size, nullptr, nullptr, 0), SOUND_OK);
        const auto* bytes = static_cast<const uint8_t*>(region);
        EXPECT_TRUE(std::all_of(bytes, bytes + size, [&](uint8_t b) { return b == c.silence; }));
    }
}

TEST_F(SdlDeviceTest, BufferDescriptionsAreChecked) {
    const SoundFormat good = Pcm(2, 8, 11025);
    // This copies the good format and applies one change, so each bad case differs from it in a
    // single field.
    auto with = [&](const std::function<void(SoundFormat&)>& change) {
        SoundFormat format = good;
        change(format);
        return format;
    };
    struct Case {
        const char* what;
        SoundFormat format;
        uint32_t bytes;
        SoundResult expected;
    };
    const Case cases[] = {
        {"good", good, 1000, SOUND_OK},
        {"one frame", good, 2, SOUND_OK},
        {"largest", good, SOUND_BUFFER_BYTES_MAX, SOUND_OK},
        {"not PCM", with([](SoundFormat& f) { f.formatTag = 3; }), 1000, SOUND_ERROR_BAD_FORMAT},
        {"3 channels", with([](SoundFormat& f) { f.channels = 3; f.blockAlign = 3; }), 999, SOUND_ERROR_BAD_FORMAT},
        {"24 bits", with([](SoundFormat& f) { f.bitsPerSample = 24; f.blockAlign = 6; }), 1200, SOUND_ERROR_BAD_FORMAT},
        {"rate too low", with([](SoundFormat& f) { f.samplesPerSec = 99; }), 1000, SOUND_ERROR_BAD_FORMAT},
        {"rate too high", with([](SoundFormat& f) { f.samplesPerSec = 100001; }), 1000, SOUND_ERROR_BAD_FORMAT},
        {"block align", with([](SoundFormat& f) { f.blockAlign = 1; }), 1000, SOUND_ERROR_BAD_FORMAT},
        {"no bytes", good, 0, SOUND_ERROR_INVALID_CALL},
        {"less than a frame", good, 1, SOUND_ERROR_INVALID_CALL},
        {"too large", good, SOUND_BUFFER_BYTES_MAX + 1, SOUND_ERROR_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output is preset to a non-null pointer so the next check proves that every failure
        // writes null.
        SoundBuffer* buffer = reinterpret_cast<SoundBuffer*>(&buffer);
        EXPECT_EQ(device_->CreateSoundBuffer(Secondary(c.format, c.bytes), &buffer), c.expected);
        EXPECT_EQ(buffer != nullptr, c.expected == SOUND_OK);
        if (buffer) {
            EXPECT_EQ(buffer->Release(), 0u);
        }
    }

    SoundBuffer* buffer = nullptr;
    SoundBufferDesc noFormat = Secondary(good, 1000);
    // A secondary buffer with no format is refused.
    noFormat.format = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(noFormat, &buffer), SOUND_ERROR_INVALID_CALL);
    // A primary buffer must not carry a format, even with 0 bytes.
    SoundBufferDesc primaryWithFormat = Secondary(good, 0);
    primaryWithFormat.flags = SOUND_BUFFER_PRIMARY;
    EXPECT_EQ(device_->CreateSoundBuffer(primaryWithFormat, &buffer), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(SdlDeviceTest, PrimaryBufferTakesPlayableFormatsOnly) {
    const SoundBufferDesc desc{sizeof(SoundBufferDesc), SOUND_BUFFER_PRIMARY, 0, 0, nullptr, {}};
    SoundBuffer* primary = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(desc, &primary), SOUND_OK);
    buffers_.push_back(primary);

    // The primary's SetFormat accepts rates up to 100000 but refuses 200000, and refuses 24-bit
    // samples.
    EXPECT_EQ(primary->SetFormat(Pcm(2, 16, 22050)), SOUND_OK);
    EXPECT_EQ(primary->SetFormat(Pcm(1, 8, 100000)), SOUND_OK);
    EXPECT_EQ(primary->SetFormat(Pcm(2, 24, 22050)), SOUND_ERROR_BAD_FORMAT);
    EXPECT_EQ(primary->SetFormat(Pcm(2, 16, 200000)), SOUND_ERROR_BAD_FORMAT);
    void* region = nullptr;
    uint32_t size = 0;
    // The primary holds no bytes of its own, so locking or duplicating it is refused.
    EXPECT_EQ(primary->Lock(0, 1, &region, &size, nullptr, nullptr, 0), SOUND_ERROR_INVALID_CALL);
    SoundBuffer* copy = nullptr;
    EXPECT_EQ(device_->DuplicateSoundBuffer(primary, &copy), SOUND_ERROR_INVALID_CALL);
    // Make records this buffer, so TearDown releases it.
    EXPECT_EQ(Make(Pcm(1, 8, 11025), 100)->SetFormat(Pcm(1, 8, 11025)), SOUND_ERROR_INVALID_CALL);
}

TEST_F(SdlDeviceTest, LockGivesOneOrTwoRegionsCoveringTheBytes) {
    constexpr uint32_t SIZE = 1000;
    SoundBuffer* buffer = Make(Pcm(1, 8, 11025), SIZE);
    void* start = nullptr;
    uint32_t whole = 0;
    // The first whole-buffer lock gives the start address that every region is checked against.
    ASSERT_EQ(buffer->Lock(0, SIZE, &start, &whole, nullptr, nullptr, 0), SOUND_OK);
    ASSERT_EQ(whole, SIZE);
    struct Case {
        uint32_t offset;
        uint32_t bytes;
        SoundResult expected;
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {
        {0, SIZE, SOUND_OK, SIZE, 0},
        {100, 900, SOUND_OK, 900, 0},
        {990, 30, SOUND_OK, 10, 20},
        {999, SIZE, SOUND_OK, 1, SIZE - 1},
        {SIZE, 1, SOUND_ERROR_INVALID_CALL, 0, 0},
        {0, SIZE + 1, SOUND_ERROR_INVALID_CALL, 0, 0},
        {10, 0, SOUND_ERROR_INVALID_CALL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
        void* region1 = nullptr;
        void* region2 = nullptr;
        uint32_t size1 = 0, size2 = 0;
        ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &region1, &size1, &region2, &size2, 0), c.expected);
        if (c.expected != SOUND_OK) continue;
        EXPECT_EQ(region1, static_cast<uint8_t*>(start) + c.offset);
        EXPECT_EQ(size1, c.first);
        // When there is a second region, it always begins at the buffer's first byte.
        EXPECT_EQ(region2, c.second > 0 ? start : nullptr);
        EXPECT_EQ(size2, c.second);
        EXPECT_EQ(buffer->Unlock(region1, size1, region2, size2), SOUND_OK);
    }
}

TEST_F(SdlDeviceTest, DuplicatesShareBytesButNotPositionsOrStatus) {
    SoundBuffer* original = Make(Pcm(1, 8, 11025), 1000);
    ASSERT_EQ(original->SetVolume(-1200), SOUND_OK);
    ASSERT_EQ(original->SetPan(300), SOUND_OK);
    ASSERT_EQ(original->SetFrequency(9000), SOUND_OK);
    SoundBuffer* copy = nullptr;
    // The copy takes the original's volume, pan and frequency at the moment it is duplicated.
    ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), SOUND_OK);
    buffers_.push_back(copy);

    void* originalBytes = nullptr;
    void* copyBytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(original->Lock(0, 1000, &originalBytes, &size, nullptr, nullptr, 0), SOUND_OK);
    ASSERT_EQ(copy->Lock(0, 1000, &copyBytes, &size, nullptr, nullptr, 0), SOUND_OK);
    // Both locks return the same address, which shows the sample bytes are shared, not copied.
    EXPECT_EQ(originalBytes, copyBytes);

    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    EXPECT_EQ(copy->GetVolume(&volume), SOUND_OK);
    EXPECT_EQ(copy->GetPan(&pan), SOUND_OK);
    EXPECT_EQ(copy->GetFrequency(&frequency), SOUND_OK);
    EXPECT_EQ(volume, -1200);
    EXPECT_EQ(pan, 300);
    EXPECT_EQ(frequency, 9000u);

    ASSERT_EQ(original->SetCurrentPosition(600), SOUND_OK);
    ASSERT_EQ(original->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    // Playing and moving the original leave the copy stopped at position 0.
    EXPECT_EQ(StatusOf(copy), 0u);
    EXPECT_EQ(PlayCursor(copy), 0u);
    // After duplication the volumes are separate, so the copy's change does not reach the
    // original.
    ASSERT_EQ(copy->SetVolume(-300), SOUND_OK);
    EXPECT_EQ(original->GetVolume(&volume), SOUND_OK);
    EXPECT_EQ(volume, -1200);

    SoundBuffer* stranger = nullptr;
    EXPECT_EQ(device_->DuplicateSoundBuffer(nullptr, &stranger), SOUND_ERROR_INVALID_CALL);
}

TEST_F(SdlDeviceTest, PlayAndStopSetTheStatusAndStopHoldsThePosition) {
    // A silent looping clock keeps the stream going, so time can be measured after the sound
    // itself stops.
    SoundBuffer* clock = Constant(0, STREAM_RATE);
    SoundBuffer* sound = Constant(1000, STREAM_RATE);
    ASSERT_EQ(clock->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);

    ASSERT_EQ(sound->Play(0, 0, 0), SOUND_OK);
    EXPECT_EQ(StatusOf(sound), SOUND_STATUS_PLAYING);
    // Calling Play again on a playing buffer replaces its flags, here adding looping.
    ASSERT_EQ(sound->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    EXPECT_EQ(StatusOf(sound), SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(sound->GetCurrentPosition(&play, &write), SOUND_OK);
    EXPECT_NE(write, play);   // the write cursor leads a playing buffer
    // The write cursor lands on a whole frame of 2 bytes.
    EXPECT_EQ(write % MONO_16_BLOCK, 0u);

    ASSERT_TRUE(WaitFor([&] { return PlayCursor(sound) > 0; }));
    ASSERT_EQ(sound->Stop(), SOUND_OK);
    EXPECT_EQ(StatusOf(sound), 0u);
    ASSERT_EQ(sound->GetCurrentPosition(&play, &write), SOUND_OK);
    EXPECT_EQ(write, play);
    const uint32_t clockAtStop = PlayCursor(clock);
    // Waiting four device blocks on the clock gives the mixer time to move a cursor that Stop had
    // failed to hold.
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(clock) > clockAtStop + 4 * SOUND_DEVICE_BLOCK_FRAMES * MONO_16_BLOCK; }));
    EXPECT_EQ(PlayCursor(sound), play);
}

TEST_F(SdlDeviceTest, PlayOnceEndsByItselfAtPositionZero) {
    // This is 960 frames. Starting at frame 10 shows the cursor goes back to 0 at the end, not to
    // where play began.
    SoundBuffer* sound = Constant(1000, STREAM_RATE / 50);
    ASSERT_EQ(sound->SetCurrentPosition(MONO_16_BLOCK * 10), SOUND_OK);
    ASSERT_EQ(sound->Play(0, 0, 0), SOUND_OK);
    ASSERT_TRUE(WaitFor([&] { return StatusOf(sound) == 0; }));
    EXPECT_EQ(PlayCursor(sound), 0u);
}

TEST_F(SdlDeviceTest, SettersRefuseValuesOutsideTheirRanges) {
    SoundBuffer* buffer = Make(Pcm(1, 16, 22050), 1000);
    struct Case {
        const char* what;
        std::function<SoundResult()> set;
        SoundResult expected;
    };
    const Case cases[] = {
        {"volume silent", [&] { return buffer->SetVolume(SOUND_VOLUME_SILENT); }, SOUND_OK},
        {"volume above full", [&] { return buffer->SetVolume(1); }, SOUND_ERROR_INVALID_CALL},
        {"volume below silent", [&] { return buffer->SetVolume(-10001); }, SOUND_ERROR_INVALID_CALL},
        {"pan right", [&] { return buffer->SetPan(SOUND_PAN_RIGHT); }, SOUND_OK},
        {"pan past right", [&] { return buffer->SetPan(10001); }, SOUND_ERROR_INVALID_CALL},
        {"pan past left", [&] { return buffer->SetPan(-10001); }, SOUND_ERROR_INVALID_CALL},
        {"lowest frequency", [&] { return buffer->SetFrequency(SOUND_FREQUENCY_MIN); }, SOUND_OK},
        {"frequency too low", [&] { return buffer->SetFrequency(99); }, SOUND_ERROR_INVALID_CALL},
        {"frequency too high", [&] { return buffer->SetFrequency(100001); }, SOUND_ERROR_INVALID_CALL},
        {"last frame", [&] { return buffer->SetCurrentPosition(998); }, SOUND_OK},
        {"position at the end", [&] { return buffer->SetCurrentPosition(1000); }, SOUND_ERROR_INVALID_CALL},
    };
    // Cases run in order, so each refused value follows an accepted one that the reads below must
    // still find.
    for (const Case& c : cases) EXPECT_EQ(c.set(), c.expected) << c.what;

    // The refused values left the accepted ones in place.
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    ASSERT_EQ(buffer->GetVolume(&volume), SOUND_OK);
    ASSERT_EQ(buffer->GetPan(&pan), SOUND_OK);
    ASSERT_EQ(buffer->GetFrequency(&frequency), SOUND_OK);
    EXPECT_EQ(volume, SOUND_VOLUME_SILENT);
    EXPECT_EQ(pan, SOUND_PAN_RIGHT);
    EXPECT_EQ(frequency, SOUND_FREQUENCY_MIN);
    EXPECT_EQ(PlayCursor(buffer), 998u);
}

TEST_F(SdlDeviceTest, BuffersOutliveTheDevice) {
    SoundBuffer* original = Constant(1000, 1000);
    SoundBuffer* copy = nullptr;
    ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), SOUND_OK);
    ASSERT_EQ(copy->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    // Both buffers, one of them still playing, must keep answering calls after their device is
    // gone.
    ReleaseDevice();

    EXPECT_EQ(original->Play(0, 0, 0), SOUND_OK);
    EXPECT_EQ(copy->SetVolume(-100), SOUND_OK);
    EXPECT_EQ(copy->Stop(), SOUND_OK);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(original->Release(), 0u);
    // Both buffers were released by hand, so clearing the list keeps TearDown from releasing them
    // again.
    buffers_.clear();
}

}  // namespace
