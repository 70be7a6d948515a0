// Our compressed tablebase container (docs/tablebases.md).
//
// A file is a header followed by independently deflated blocks of 8192
// bytes of table data (the last one may be shorter):
//   8 bytes   signature "DWTBZ1\r\n"
//   uint32    block size (8192)
//   uint32    number of blocks
//   uint32    size of the last block
//   uint32    0 (reserved)
//   uint64    offsets[blocks + 1]: where each block's data starts; the last
//             entry is the end of the data
// all little-endian. A block whose stored length equals its raw length is
// kept raw (deflate could not shrink it). Each block is decoded on its own,
// so a probe reads and inflates only the 8 KB it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int TbBlockSize = 8192;
constexpr char TbSignature[8] = {'D', 'W', 'T', 'B', 'Z', '1', '\r', '\n'};
constexpr std::size_t TbHeaderFixedBytes = 24;

// Error codes of tbOpenCompressed (0 is success).
constexpr int TbReadError = 2;
constexpr int TbOutOfMemory = 5;
constexpr int TbFileBroken = 6;

// What the header says, kept per registered compressed file.
struct TbCompressedFile {
  std::uint32_t blockSize;
  std::uint32_t blockCount;
  std::uint32_t lastBlockSize;
  std::uint64_t* offsets;  // blockCount + 1 entries
};

// The decoder's working memory: the inflate state and room for one stored
// block. Allocated once, when the first compressed file is registered.
struct TbDecodeBlock;

// Reads and checks the header of an open file; on success *record is a new
// record (release it with tbFreeCompressed). Answers 0 or an error code.
int tbOpenCompressed(std::FILE* file, TbCompressedFile** record);
void tbFreeCompressed(TbCompressedFile* record);

// Answers 0 or TbOutOfMemory.
int tbAllocateDecodeBlock(TbDecodeBlock** block);
void tbFreeDecodeBlock(TbDecodeBlock* block);

// Decodes block `number` of the file into out (room for TbBlockSize bytes).
// Answers the block's length, or -1 when the file cannot be read or the data
// does not decode to the length the header promises.
int tbDecodeBlock(TbDecodeBlock* decoder, std::FILE* file, const TbCompressedFile& record,
                  std::uint32_t number, std::uint8_t* out);

// The same from an open file descriptor, read with pread: several threads,
// each with its own decoder, may read one descriptor at once.
int tbDecodeBlockAt(TbDecodeBlock* decoder, int fd, const TbCompressedFile& record, std::uint32_t number,
                    std::uint8_t* out);

// Bytes the decoder has allocated since the count was last reset.
std::size_t tbDecoderMemory();
void tbResetDecoderMemory();

// Writes data as a compressed file (the generator's output). Answers false
// when the file cannot be written.
bool tbWriteCompressed(const char* path, const std::uint8_t* data, std::uint64_t size);
