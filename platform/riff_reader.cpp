// Chunk navigation over a RIFF file held whole in memory, safe against truncated or hostile input.
#include "platform/riff_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

struct RiffFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;   // never beyond bytes.size()
};

namespace {

// Far above any sample the show loads; it also keeps every offset within 32 bits.
constexpr uint64_t MAX_FILE_BYTES = 64u << 20;
constexpr uint64_t HEADER_BYTES = 8;      // id and size
constexpr uint64_t FORM_TYPE_BYTES = 4;   // after the header of RIFF and LIST chunks
constexpr uint32_t LIST_ID = FourCC('L', 'I', 'S', 'T');

bool HasFormType(uint32_t id) { return id == RIFF_ID || id == LIST_ID; }

uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The end of the chunk's contents. The stated size counts the form type, so a RIFF or LIST
// chunk too small to hold one is taken as empty. All sums are 64-bit: sizes near 2^32 must
// not wrap back into the file.
uint64_t ContentEnd(const ChunkInfo& chunk) {
    const uint64_t formBytes = HasFormType(chunk.id) ? FORM_TYPE_BYTES : 0;
    return uint64_t{chunk.dataOffset} + chunk.size - std::min<uint64_t>(chunk.size, formBytes);
}

uint64_t PaddedEnd(const ChunkInfo& chunk) { return ContentEnd(chunk) + (chunk.size & 1u); }

// A search stays inside the parent, and always inside the file.
uint64_t SearchLimit(const RiffFile& file, const ChunkInfo* parent) {
    const uint64_t fileEnd = file.bytes.size();
    return parent != nullptr ? std::min(fileEnd, ContentEnd(*parent)) : fileEnd;
}

// The chunk header at `at`, if the whole header (with any form type) lies before `limit`.
bool ReadHeader(const RiffFile& file, uint64_t at, uint64_t limit, ChunkInfo* chunk) {
    if (at + HEADER_BYTES > limit) return false;
    const uint8_t* header = file.bytes.data() + at;
    chunk->id = LittleEndian32(header);
    chunk->size = LittleEndian32(header + 4);
    chunk->formType = 0;
    chunk->flags = 0;
    uint64_t dataOffset = at + HEADER_BYTES;
    if (HasFormType(chunk->id)) {
        if (dataOffset + FORM_TYPE_BYTES > limit) return false;
        chunk->formType = LittleEndian32(header + HEADER_BYTES);
        dataOffset += FORM_TYPE_BYTES;
    }
    chunk->dataOffset = static_cast<uint32_t>(dataOffset);   // below MAX_FILE_BYTES
    return true;
}

bool Matches(const ChunkInfo& found, const ChunkInfo& wanted, uint32_t flags) {
    switch (flags) {
        case RIFF_DESCEND_HERE: return true;
        case RIFF_FIND_CHUNK: return found.id == wanted.id;
        case RIFF_FIND_RIFF: return found.id == RIFF_ID && found.formType == wanted.formType;
        default: return false;
    }
}

bool KnownFlags(uint32_t flags) {
    return flags == RIFF_DESCEND_HERE || flags == RIFF_FIND_CHUNK || flags == RIFF_FIND_RIFF;
}

RiffFile* FromBytes(std::vector<uint8_t> bytes) {
    RiffFile* file = new RiffFile;
    file->bytes = std::move(bytes);
    return file;
}

}  // namespace

RiffFile* RiffOpen(const char* path) {
    if (path == nullptr) return nullptr;
    // Anything but a regular file, such as a FIFO or a device, which could block or never end, is
    // refused before it is opened. stat and C stdio rather than std::filesystem and a file stream:
    // on Windows those bring the C++ library's locale machinery along, most of a static program.
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > MAX_FILE_BYTES) return nullptr;

    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return nullptr;
    std::vector<uint8_t> bytes(size);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));   // the file may have shrunk since
    std::fclose(stream);
    return FromBytes(std::move(bytes));
}

RiffFile* RiffOpenBytes(const uint8_t* bytes, uint32_t size) {
    if ((bytes == nullptr && size != 0) || size > MAX_FILE_BYTES) return nullptr;
    return FromBytes(std::vector<uint8_t>(bytes, bytes + size));
}

// Walks chunk by chunk from the current position; each step moves at least one header forward,
// so every search ends. A failed search leaves the position where it was.
int32_t RiffDescend(RiffFile* file, ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags) {
    if (file == nullptr || chunk == nullptr || !KnownFlags(flags)) return RIFF_BAD_CALL;
    const uint64_t limit = SearchLimit(*file, parent);
    ChunkInfo found{};
    for (uint64_t at = file->position; ReadHeader(*file, at, limit, &found); at = PaddedEnd(found)) {
        if (Matches(found, *chunk, flags)) {
            *chunk = found;
            file->position = found.dataOffset;
            return RIFF_OK;
        }
    }
    return RIFF_NOT_FOUND;
}

int32_t RiffRead(RiffFile* file, void* destination, int32_t bytes) {
    if (file == nullptr || destination == nullptr || bytes < 0) return -1;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(bytes), RiffBytesLeft(file));
    if (count == 0) return 0;
    std::memcpy(destination, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<int32_t>(count);
}

// A chunk that claims to run past the end of the file leaves the position at the end.
int32_t RiffAscend(RiffFile* file, const ChunkInfo* chunk) {
    if (file == nullptr || chunk == nullptr) return RIFF_BAD_CALL;
    file->position = std::min<uint64_t>(PaddedEnd(*chunk), file->bytes.size());
    return RIFF_OK;
}

uint32_t RiffBytesLeft(const RiffFile* file) {
    if (file == nullptr) return 0;
    return static_cast<uint32_t>(file->bytes.size() - file->position);
}

void RiffClose(RiffFile* file) { delete file; }
