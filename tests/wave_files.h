// WAVE files made in memory for the sound tests, and a scratch directory to run in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

struct WaveFormatFields {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 11025;
    uint16_t bitsPerSample = 8;
};

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// A chunk with its stated size (the real size unless given) and its data padded to even.
inline void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data,
                     int64_t statedSize = -1) {
    PutId(out, id);
    Put32(out, static_cast<uint32_t>(statedSize < 0 ? static_cast<int64_t>(data.size()) : statedSize));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

inline std::vector<uint8_t> FormatChunkData(const WaveFormatFields& f) {
    std::vector<uint8_t> fmt;
    const uint16_t blockAlign = static_cast<uint16_t>(f.bitsPerSample / 8 * f.channels);
    Put16(fmt, f.formatTag);
    Put16(fmt, f.channels);
    Put32(fmt, f.samplesPerSec);
    Put32(fmt, f.samplesPerSec * blockAlign);
    Put16(fmt, blockAlign);
    Put16(fmt, f.bitsPerSample);
    return fmt;
}

// RIFF "WAVE" around the given chunks, each already laid out.
inline std::vector<uint8_t> RiffWave(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(chunks.size() + 4));
    PutId(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline std::vector<uint8_t> SampleBytes(size_t count) {
    std::vector<uint8_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<uint8_t>(i * 7 + 3);
    return samples;
}

// A plain sample file: the format chunk, then the data chunk.
inline std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& samples, const WaveFormatFields& f = {}) {
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "fmt ", FormatChunkData(f));
    PutChunk(chunks, "data", samples);
    return RiffWave(chunks);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory that is the working directory while this lives.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        path_ = std::filesystem::temp_directory_path() /
                ("fireworks-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    static inline int counter_ = 0;
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
