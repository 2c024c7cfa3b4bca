// The RIFF reader walked the way the sample loader walks it, over sound, odd, truncated and hostile files.
#include "platform/riff_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The largest size a 32-bit chunk header can state, far past the end of any test file.
constexpr uint32_t HUGE_SIZE = 0xFFFFFFFFu;
// Ten sample bytes, an even count, so NormalWave's data chunk needs no pad byte.
constexpr uint32_t SAMPLE_COUNT = 10;
constexpr int32_t FORMAT_READ = 18;   // the loader reads a full extended format record

// Packs the first four characters into a FourCC; `text` must hold at least four.
uint32_t Id(const char* text) { return FourCC(text[0], text[1], text[2], text[3]); }

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes little-endian, as RIFF stores its fields, so 16 becomes 10 00 00 00.
void Put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk stating `statedSize`, whatever its payload holds; odd payloads get their pad byte.
Bytes ChunkSized(const char* id, const Bytes& payload, uint32_t statedSize) {
    Bytes out;
    Put32(out, Id(id));
    Put32(out, statedSize);
    Append(out, payload);
    // The pad follows the real payload size, not `statedSize`. A chunk stating a huge size
    // therefore still takes only payload + pad bytes.
    if (payload.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes Chunk(const char* id, const Bytes& payload) {
    return ChunkSized(id, payload, static_cast<uint32_t>(payload.size()));
}

// The body is the form type followed by the children, and the stated size counts the form type.
// NormalWave's RIFF chunk states 4 + 24 + 18 = 46, in a file of 54 bytes.
Bytes Form(const char* id, const char* formType, const std::vector<Bytes>& children) {
    Bytes body;
    Put32(body, Id(formType));
    for (const Bytes& child : children) Append(body, child);
    return Chunk(id, body);
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) Append(out, part);
    return out;
}

// 16 bytes of PCM format: stereo, 11025 Hz, 8 bits.
Bytes Format() {
    Bytes out;
    // The format tag 1 sits in the low 16 bits and the channel count 2 in the high 16 bits.
    Put32(out, 1u | 2u << 16);
    Put32(out, 11025);
    // The byte rate is 11025 Hz × 2 channels × 1 byte.
    Put32(out, 22050);
    // Block align 2 in the low half, 8 bits per sample in the high half.
    Put32(out, 2u | 8u << 16);
    return out;
}

Bytes Samples(uint32_t count) {
    Bytes out(count);
    // Each index gets its own value, wrapping modulo 256, so a read from the wrong offset shows up
    // as a mismatch.
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0x40 + 7 * i);
    return out;
}

Bytes NormalWave() {
    return Form("RIFF", "WAVE", {Chunk("fmt ", Format()), Chunk("data", Samples(SAMPLE_COUNT))});
}

// Offsets in NormalWave.
constexpr uint32_t FORMAT_HEADER_AT = 12;
// The 12-byte RIFF header and form type, plus the 8-byte fmt header.
constexpr uint32_t FORMAT_DATA_AT = 20;
// The 16 format bytes plus the 8-byte data header, added to 20.
constexpr uint32_t SAMPLES_AT = 44;

// A value of −1 marks a step the walk never reached. The chunk records hold what each descend
// filled in.
struct Walk {
    int32_t riff = -1, format = -1, data = -1;
    ChunkInfo riffChunk{}, formatChunk{}, dataChunk{};
    int32_t formatRead = -1;
    Bytes formatBytes;
    uint32_t leftAfterAscend = 0;
    Bytes samples;
};

// The sample loader's calls, in its order; the data comes in two reads that together ask for
// the stated size, capped so a hostile size cannot make the test allocate.
Walk WalkLikeTheLoader(RiffFile* file) {
    Walk walk;
    // With RIFF_FIND_RIFF, the form type set here is what picks out the wanted RIFF chunk.
    walk.riffChunk.formType = Id("WAVE");
    walk.riff = RiffDescend(file, &walk.riffChunk, nullptr, RIFF_FIND_RIFF);
    if (walk.riff != RIFF_OK) return walk;
    // RIFF_DESCEND_HERE takes whatever chunk comes first in the form, so the format chunk must
    // lead.
    walk.format = RiffDescend(file, &walk.formatChunk, &walk.riffChunk, RIFF_DESCEND_HERE);
    if (walk.format != RIFF_OK) return walk;
    walk.formatBytes.resize(FORMAT_READ);
    // Asks for 18 bytes from a 16-byte chunk. What comes back shows how far a read may run past
    // the chunk within the file.
    walk.formatRead = RiffRead(file, walk.formatBytes.data(), FORMAT_READ);
    // Ascending moves past the chunk's payload and pad to the next header, however much was read.
    EXPECT_EQ(RiffAscend(file, &walk.formatChunk), RIFF_OK);
    walk.leftAfterAscend = RiffBytesLeft(file);
    walk.dataChunk.id = Id("data");
    walk.data = RiffDescend(file, &walk.dataChunk, &walk.riffChunk, RIFF_FIND_CHUNK);
    if (walk.data != RIFF_OK) return walk;

    const int32_t wanted = static_cast<int32_t>(std::min<uint32_t>(walk.dataChunk.size, 4096));
    walk.samples.resize(wanted);
    // The second read starts at the end of what the first one returned, so a short first read
    // leaves no gap. The resize then drops whatever was never delivered.
    const int32_t first = RiffRead(file, walk.samples.data(), wanted / 2);
    const int32_t second = RiffRead(file, walk.samples.data() + first, wanted - first);
    walk.samples.resize(first + second);
    return walk;
}

Walk WalkBytes(const Bytes& bytes) {
    RiffFile* file = RiffOpenBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(file, nullptr);
    // An empty Walk leaves every status at −1, which no expected value matches.
    if (file == nullptr) return Walk{};
    Walk walk = WalkLikeTheLoader(file);
    RiffClose(file);
    return walk;
}

// `length` must not exceed the size of `bytes`.
Bytes Prefix(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

TEST(RiffReaderTest, WalksANormalWaveFile) {
    const Bytes wave = NormalWave();
    const Walk walk = WalkBytes(wave);

    ASSERT_EQ(walk.riff, RIFF_OK);
    EXPECT_EQ(walk.riffChunk.id, RIFF_ID);
    // The RIFF size counts everything after its own 8-byte header.
    EXPECT_EQ(walk.riffChunk.size, wave.size() - 8);
    EXPECT_EQ(walk.riffChunk.dataOffset, FORMAT_HEADER_AT);

    ASSERT_EQ(walk.format, RIFF_OK);
    EXPECT_EQ(walk.formatChunk.id, Id("fmt "));
    EXPECT_EQ(walk.formatChunk.size, 16u);
    EXPECT_EQ(walk.formatChunk.dataOffset, FORMAT_DATA_AT);
    EXPECT_EQ(walk.formatRead, FORMAT_READ);   // runs two bytes into the next header
    EXPECT_EQ(Prefix(walk.formatBytes, 16), Format());
    // 54 − 36 = 18 bytes remain: the data header plus the ten samples.
    EXPECT_EQ(walk.leftAfterAscend, wave.size() - (SAMPLES_AT - 8));

    ASSERT_EQ(walk.data, RIFF_OK);
    EXPECT_EQ(walk.dataChunk.dataOffset, SAMPLES_AT);
    EXPECT_EQ(walk.dataChunk.size, SAMPLE_COUNT);
    EXPECT_EQ(walk.samples, Samples(SAMPLE_COUNT));
}

// The decoy sits inside a LIST, and odd chunks carry pad bytes. A search that stepped into the
// LIST or ignored a pad would land on the wrong bytes. In the last case the whole AVI form must be
// skipped before the WAVE form is reached.
TEST(RiffReaderTest, FindsTheDataChunkPastOtherChunksAndPadding) {
    const Bytes decoy = Chunk("data", Bytes(4, 0xEE));   // inside a LIST: must be skipped whole
    const struct {
        const char* name;
        Bytes file;
        uint32_t sampleCount;
    } cases[] = {
        {"LIST between fmt and data",
         Form("RIFF", "WAVE",
              {Chunk("fmt ", Format()), Form("LIST", "INFO", {Chunk("INAM", Samples(5)), decoy}),
               Chunk("data", Samples(SAMPLE_COUNT))}),
         SAMPLE_COUNT},
        {"odd chunk before data",
         Form("RIFF", "WAVE", {Chunk("fmt ", Format()), Chunk("JUNK", Samples(3)), Chunk("data", Samples(SAMPLE_COUNT))}),
         SAMPLE_COUNT},
        {"odd fmt chunk", Form("RIFF", "WAVE", {Chunk("fmt ", Samples(17)), Chunk("data", Samples(SAMPLE_COUNT))}),
         SAMPLE_COUNT},
        {"odd data chunk", Form("RIFF", "WAVE", {Chunk("fmt ", Format()), Chunk("data", Samples(7))}), 7},
        {"another form first",
         Join({Form("RIFF", "AVI ", {Chunk("data", Samples(4))}), NormalWave()}), SAMPLE_COUNT},
    };
    for (const auto& c : cases) {
        const Walk walk = WalkBytes(c.file);
        ASSERT_EQ(walk.data, RIFF_OK) << c.name;
        EXPECT_EQ(walk.samples, Samples(c.sampleCount)) << c.name;
    }
}

TEST(RiffReaderTest, TruncatedFilesYieldWhatTheyHold) {
    const Bytes wave = NormalWave();
    // Each prefix length from 0 to 54 is tried. The RIFF chunk is found from 12 bytes, fmt from 20
    // and data from 44. The format read returns what is left up to 18 bytes, so length 30 gives
    // 10.
    for (size_t length = 0; length <= wave.size(); ++length) {
        const Walk walk = WalkBytes(Prefix(wave, length));
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(walk.riff, length >= FORMAT_HEADER_AT ? RIFF_OK : RIFF_NOT_FOUND);
        if (walk.riff != RIFF_OK) continue;
        EXPECT_EQ(walk.format, length >= FORMAT_DATA_AT ? RIFF_OK : RIFF_NOT_FOUND);
        if (walk.format != RIFF_OK) continue;
        EXPECT_EQ(walk.formatRead, std::min<int32_t>(FORMAT_READ, static_cast<int32_t>(length - FORMAT_DATA_AT)));
        EXPECT_EQ(walk.data, length >= SAMPLES_AT ? RIFF_OK : RIFF_NOT_FOUND);
        if (walk.data != RIFF_OK) continue;
        EXPECT_EQ(walk.samples, Prefix(Samples(SAMPLE_COUNT), length - SAMPLES_AT));
    }
}

TEST(RiffReaderTest, HugeStatedSizesStayInsideTheFile) {
    // A 32-bit walk past this chunk would wrap to its payload and find the decoy there.
    const Bytes wrapsToDecoy = ChunkSized("JUNK", Chunk("data", Samples(4)), HUGE_SIZE);
    const struct {
        const char* name;
        Bytes file;
        int32_t data;
        uint32_t leftAfterAscend;
    } cases[] = {
        {"RIFF", ChunkSized("RIFF", Join({Bytes{'W', 'A', 'V', 'E'}, Chunk("fmt ", Format()), Chunk("data", Samples(SAMPLE_COUNT))}), HUGE_SIZE),
         RIFF_OK, 8 + SAMPLE_COUNT},
        {"data", Form("RIFF", "WAVE", {Chunk("fmt ", Format()), ChunkSized("data", Samples(SAMPLE_COUNT), HUGE_SIZE)}),
         RIFF_OK, 8 + SAMPLE_COUNT},
        {"fmt", Form("RIFF", "WAVE", {ChunkSized("fmt ", Format(), HUGE_SIZE), Chunk("data", Samples(SAMPLE_COUNT))}),
         RIFF_NOT_FOUND, 0},
        {"chunk before data", Form("RIFF", "WAVE", {Chunk("fmt ", Format()), wrapsToDecoy}), RIFF_NOT_FOUND,
         static_cast<uint32_t>(wrapsToDecoy.size())},
    };
    for (const auto& c : cases) {
        const Walk walk = WalkBytes(c.file);
        ASSERT_EQ(walk.format, RIFF_OK) << c.name;
        EXPECT_EQ(walk.leftAfterAscend, c.leftAfterAscend) << c.name;
        EXPECT_EQ(walk.data, c.data) << c.name;
        // A failed walk returns before reading, so no samples are expected.
        EXPECT_EQ(walk.samples, c.data == RIFF_OK ? Samples(SAMPLE_COUNT) : Bytes{}) << c.name;
    }
}

TEST(RiffReaderTest, DataMissingFromTheWaveChunkIsNotFound) {
    const Bytes formatOnly = Form("RIFF", "WAVE", {Chunk("fmt ", Format())});
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no data chunk", formatOnly},
        {"data after the RIFF chunk", Join({formatOnly, Chunk("data", Samples(SAMPLE_COUNT))})},
        {"data only inside a LIST",
         Form("RIFF", "WAVE", {Chunk("fmt ", Format()), Form("LIST", "INFO", {Chunk("data", Samples(4))})})},
    };
    for (const auto& c : cases) {
        RiffFile* file = RiffOpenBytes(c.file.data(), static_cast<uint32_t>(c.file.size()));
        ASSERT_NE(file, nullptr);
        const Walk walk = WalkLikeTheLoader(file);
        EXPECT_EQ(walk.data, RIFF_NOT_FOUND) << c.name;
        // The bytes left must equal the count taken right after the format ascend.
        EXPECT_EQ(RiffBytesLeft(file), walk.leftAfterAscend) << c.name << ": a failed search moved";
        RiffClose(file);
    }
}

TEST(RiffReaderTest, FindsOnlyARiffChunkOfTheWantedForm) {
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'R', 'I', 'F', 'F', ' ', 'f', 'i', 'l', 'e', '!'};
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"another form", Form("RIFF", "AVI ", {Chunk("fmt ", Format()), Chunk("data", Samples(4))})},
        {"LIST of WAVE form", Form("LIST", "WAVE", {Chunk("fmt ", Format()), Chunk("data", Samples(4))})},
        {"big-endian RIFX", Form("RIFX", "WAVE", {Chunk("fmt ", Format())})},
        {"text", text},
        {"RIFF header without a form type", Prefix(NormalWave(), 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WalkBytes(c.file).riff, RIFF_NOT_FOUND) << c.name;
    }
}

TEST(RiffReaderTest, DescendsIntoListsAndStaysInside) {
    // A 24-byte LIST holding INAM (3 bytes plus a pad) is followed by a 10-byte ICMT chunk, 34
    // bytes in all.
    const Bytes file = Join({Form("LIST", "INFO", {Chunk("INAM", Samples(3))}), Chunk("ICMT", Samples(2))});
    RiffFile* riff = RiffOpenBytes(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_NE(riff, nullptr);

    ChunkInfo list{};
    ASSERT_EQ(RiffDescend(riff, &list, nullptr, RIFF_DESCEND_HERE), RIFF_OK);
    EXPECT_EQ(list.formType, Id("INFO"));
    // 8 header bytes plus the 4-byte form type.
    EXPECT_EQ(list.dataOffset, 12u);

    ChunkInfo outside{};
    outside.id = Id("ICMT");
    // Searching with the LIST as parent stops at the LIST's end, so ICMT outside it is not found.
    // INAM is still found by the next search.
    EXPECT_EQ(RiffDescend(riff, &outside, &list, RIFF_FIND_CHUNK), RIFF_NOT_FOUND);
    ChunkInfo inside{};
    inside.id = Id("INAM");
    ASSERT_EQ(RiffDescend(riff, &inside, &list, RIFF_FIND_CHUNK), RIFF_OK);
    EXPECT_EQ(inside.size, 3u);

    ASSERT_EQ(RiffAscend(riff, &list), RIFF_OK);
    // After ascending out of the LIST, a null parent searches to the end of the file. ICMT's data
    // then starts at 32, two bytes before the end.
    ASSERT_EQ(RiffDescend(riff, &outside, nullptr, RIFF_FIND_CHUNK), RIFF_OK);
    EXPECT_EQ(outside.dataOffset, file.size() - 2);
    RiffClose(riff);
}

TEST(RiffReaderTest, RefusesNullArgumentsAndUnknownFlags) {
    const Bytes wave = NormalWave();
    RiffFile* file = RiffOpenBytes(wave.data(), static_cast<uint32_t>(wave.size()));
    ASSERT_NE(file, nullptr);
    ChunkInfo chunk{};
    uint8_t buffer[4];

    // Null pointers, the unknown flag 0x40 and a negative length are all refused. The expected
    // position check afterwards shows none of them moved the reader.
    EXPECT_EQ(RiffDescend(nullptr, &chunk, nullptr, RIFF_DESCEND_HERE), RIFF_BAD_CALL);
    EXPECT_EQ(RiffDescend(file, nullptr, nullptr, RIFF_DESCEND_HERE), RIFF_BAD_CALL);
    EXPECT_EQ(RiffDescend(file, &chunk, nullptr, 0x40), RIFF_BAD_CALL);
    EXPECT_EQ(RiffAscend(nullptr, &chunk), RIFF_BAD_CALL);
    EXPECT_EQ(RiffAscend(file, nullptr), RIFF_BAD_CALL);
    EXPECT_EQ(RiffRead(nullptr, buffer, 4), -1);
    EXPECT_EQ(RiffRead(file, nullptr, 4), -1);
    EXPECT_EQ(RiffRead(file, buffer, -1), -1);
    EXPECT_EQ(RiffBytesLeft(file), wave.size()) << "a refused call moved the position";
    EXPECT_EQ(RiffBytesLeft(nullptr), 0u);
    EXPECT_EQ(RiffOpenBytes(nullptr, 4), nullptr);
    EXPECT_EQ(RiffOpen(nullptr), nullptr);
    RiffClose(file);
    RiffClose(nullptr);
}

class RiffReaderDiskTest : public ::testing::Test {
protected:
    // A new directory: create_directory answers false for one that exists already.
    void SetUp() override {
        // The steady-clock stamp together with a counter shared across tests gives each attempt a
        // fresh name. After 100 attempts the test fails.
        static std::atomic<uint64_t> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100; ++attempt) {
            directory = std::filesystem::temp_directory_path() /
                        ("riff_reader_test." + std::to_string(stamp) + "." + std::to_string(counter++));
            std::error_code error;
            if (std::filesystem::create_directory(directory, error)) return;
        }
        FAIL() << "cannot make a scratch directory";
    }
    // remove_all deletes the scratch directory and everything written into it.
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string Write(const char* name, const Bytes& bytes) const {
        const std::string path = (directory / name).string();
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // RiffOpen reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    std::filesystem::path directory;
};

TEST_F(RiffReaderDiskTest, ReadsAWaveFile) {
    RiffFile* file = RiffOpen(Write("normal.wav", NormalWave()).c_str());
    ASSERT_NE(file, nullptr);
    const Walk walk = WalkLikeTheLoader(file);
    EXPECT_EQ(walk.data, RIFF_OK);
    EXPECT_EQ(walk.samples, Samples(SAMPLE_COUNT));
    RiffClose(file);
}

TEST_F(RiffReaderDiskTest, AnEmptyFileOpensAndHoldsNothing) {
    RiffFile* file = RiffOpen(Write("empty.wav", {}).c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(RiffBytesLeft(file), 0u);
    EXPECT_EQ(WalkLikeTheLoader(file).riff, RIFF_NOT_FOUND);
    RiffClose(file);
}

TEST_F(RiffReaderDiskTest, RefusesWhatIsNotASmallRegularFile) {
    const std::string large = Write("large.wav", NormalWave());
    // Growing the file to one byte past 64 MiB makes it too large, and the test expects RiffOpen
    // to refuse it.
    std::filesystem::resize_file(large, (64u << 20) + 1);   // sparse: cheap to make

    // A missing file, a directory and the oversized file are each expected to give null. RiffClose
    // is called on that null, which an earlier test showed is accepted.
    for (const std::string& path : {(directory / "missing.wav").string(), directory.string(), large}) {
        RiffFile* file = RiffOpen(path.c_str());
        EXPECT_EQ(file, nullptr) << path;
        RiffClose(file);
    }
}

TEST_F(RiffReaderDiskTest, RefusesAFifo) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file systems have no FIFOs";
#else
    const std::string fifo = (directory / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);   // opening it to read would block
    RiffFile* file = RiffOpen(fifo.c_str());
    EXPECT_EQ(file, nullptr);
    RiffClose(file);
#endif
}

}  // namespace
