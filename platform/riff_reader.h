// A reader for RIFF files (WAVE samples): chunk navigation over a file read whole into memory.
//
// The navigation is that of the sample loader: find the RIFF chunk of a form type, descend into
// the chunk at the current position, find a chunk by id inside a parent, read from the current
// position, ascend past a chunk padded to even, close. The input is untrusted: no call reads
// outside the file or the caller's buffer, and a file that ends early, or a chunk whose size runs
// past its parent or the file, ends a search or a read instead of going on.
#pragma once

#include <cstdint>

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t RIFF_ID = FourCC('R', 'I', 'F', 'F');

// Descend flags.
constexpr uint32_t RIFF_DESCEND_HERE = 0;          // the chunk at the current position
constexpr uint32_t RIFF_FIND_CHUNK = 0x10;         // the chunk whose id is chunk.id
constexpr uint32_t RIFF_FIND_RIFF = 0x20;          // the RIFF chunk whose form type is chunk.formType

constexpr int32_t RIFF_OK = 0;
constexpr int32_t RIFF_NOT_FOUND = 1;   // no such chunk before the end of the parent or the file
constexpr int32_t RIFF_BAD_CALL = 2;

struct ChunkInfo {
    uint32_t id;
    uint32_t size;         // as the file states it
    uint32_t formType;     // RIFF and LIST chunks only
    uint32_t dataOffset;   // file offset of the chunk's data (after the form type of a RIFF chunk)
    uint32_t flags;
};

struct RiffFile;

// Null when the file cannot be opened or read, is not a regular file, or is over 64 MiB.
RiffFile* RiffOpen(const char* path);
// The same over bytes in memory, copied (null over 64 MiB).
RiffFile* RiffOpenBytes(const uint8_t* bytes, uint32_t size);
// On RIFF_OK the file stands at the chunk's data and `chunk` describes it.
int32_t RiffDescend(RiffFile* file, ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags);
// Reads up to `bytes` bytes from the current position; returns how many it read, or -1 when
// the file or destination is null or `bytes` is negative.
int32_t RiffRead(RiffFile* file, void* destination, int32_t bytes);
// Moves to the end of `chunk`, padded to even.
int32_t RiffAscend(RiffFile* file, const ChunkInfo* chunk);
// Bytes from the current position to the end of the file.
uint32_t RiffBytesLeft(const RiffFile* file);
void RiffClose(RiffFile* file);
