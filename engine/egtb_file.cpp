/*
 * Packs table data into separately deflated blocks and gets single blocks back. Opening a
 * container checks its header and offset table and yields a record; the decode routines rely on
 * those checks when they size their reads, so a record has to come from tbOpenCompressed. One
 * decode routine seeks a FILE, the other uses pread on a descriptor, and both share the inflate
 * step. A decoder carries its zlib stream and input buffer from block to block, so it serves one
 * thread at a time.
 */
#include "egtb_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_replace.h"

// Allocated zeroed, which gives zlib its default allocators. One block of input is room enough
// because tbOpenCompressed refuses a stored block longer than its raw length, at most 8192 bytes.
struct TbDecodeBlock {
  z_stream stream;
  std::uint8_t input[TbBlockSize];
};

namespace {

// The generator compresses as hard as zlib can: files are written once and
// read often.
constexpr int TbCompressionLevel = 9;

std::size_t decoderMemory = 0;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t readU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(readU32(p)) | static_cast<std::uint64_t>(readU32(p + 4)) << 32;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v));
  putU32(out, static_cast<std::uint32_t>(v >> 32));
}

// A short read is a broken file; an I/O failure is a read error.
int readExactly(std::FILE* file, void* buffer, std::size_t length) {
  if (std::fread(buffer, 1, length, file) == length) return 0;
  return std::ferror(file) ? TbReadError : TbFileBroken;
}

// For 20000 bytes of data there are three blocks: number 2 answers 20000 - 16384 = 3616, while 0
// and 1 answer 8192.
std::uint32_t rawLength(const TbCompressedFile& record, std::uint32_t number) {
  return number + 1 == record.blockCount ? record.lastBlockSize : record.blockSize;
}

}  // namespace

int tbOpenCompressed(std::FILE* file, TbCompressedFile** record) {
  *record = nullptr;
  std::uint8_t fixed[TbHeaderFixedBytes];
  if (std::fseek(file, 0, SEEK_SET) != 0) return TbReadError;
  if (const int error = readExactly(file, fixed, sizeof fixed)) return error;
  if (std::memcmp(fixed, TbSignature, sizeof TbSignature) != 0) return TbFileBroken;
  const std::uint32_t blockSize = readU32(fixed + 8);
  const std::uint32_t blockCount = readU32(fixed + 12);
  const std::uint32_t lastBlockSize = readU32(fixed + 16);
  // A block size other than 8192 is the caller's to report (it has its own
  // message); the header is only read here.
  if (blockSize == 0 || blockCount == 0 || lastBlockSize == 0 || lastBlockSize > blockSize)
    return TbFileBroken;
  if (std::fseek(file, 0, SEEK_END) != 0) return TbReadError;
  const long fileLength = std::ftell(file);
  if (fileLength < 0) return TbReadError;
  // Widened to 64 bits first, since a block count of 0xFFFFFFFF plus one would wrap to zero. The
  // comparison with the file's length comes before any allocation, so a damaged count cannot ask
  // for more memory than the file is long.
  const std::uint64_t offsetBytes = (static_cast<std::uint64_t>(blockCount) + 1) * 8;
  if (TbHeaderFixedBytes + offsetBytes > static_cast<std::uint64_t>(fileLength)) return TbFileBroken;
  if (std::fseek(file, static_cast<long>(TbHeaderFixedBytes), SEEK_SET) != 0) return TbReadError;

  std::vector<std::uint8_t> raw(offsetBytes);
  if (const int error = readExactly(file, raw.data(), raw.size())) return error;
  auto* result = static_cast<TbCompressedFile*>(std::malloc(sizeof(TbCompressedFile)));
  auto* offsets = static_cast<std::uint64_t*>(std::malloc(offsetBytes));
  if (result == nullptr || offsets == nullptr) {
    std::free(result);
    std::free(offsets);
    return TbOutOfMemory;
  }
  decoderMemory += sizeof(TbCompressedFile) + offsetBytes;
  *result = {blockSize, blockCount, lastBlockSize, offsets};
  for (std::uint32_t i = 0; i <= blockCount; ++i) offsets[i] = readU64(raw.data() + 8 * i);
  // Offsets must run forward inside the file, every block no longer than
  // it is raw.
  bool sound = offsets[0] == TbHeaderFixedBytes + offsetBytes &&
               offsets[blockCount] <= static_cast<std::uint64_t>(fileLength);
  // Strictly rising offsets between a checked start and a checked end keep each block inside the
  // file. The length limit is what lets a stored block fit the decoder's input buffer; it is left
  // out for other block sizes, which the decode routines refuse.
  for (std::uint32_t i = 0; sound && i < blockCount; ++i) {
    sound = offsets[i + 1] > offsets[i] &&
            (blockSize != TbBlockSize || offsets[i + 1] - offsets[i] <= rawLength(*result, i));
  }
  if (!sound) {
    tbFreeCompressed(result);
    return TbFileBroken;
  }
  *record = result;
  return 0;
}

void tbFreeCompressed(TbCompressedFile* record) {
  if (record == nullptr) return;
  std::free(record->offsets);
  std::free(record);
}

int tbAllocateDecodeBlock(TbDecodeBlock** block) {
  *block = nullptr;
  auto* result = static_cast<TbDecodeBlock*>(std::calloc(1, sizeof(TbDecodeBlock)));
  if (result == nullptr) return TbOutOfMemory;
  if (inflateInit(&result->stream) != Z_OK) {
    std::free(result);
    return TbOutOfMemory;
  }
  decoderMemory += sizeof(TbDecodeBlock);
  *block = result;
  return 0;
}

void tbFreeDecodeBlock(TbDecodeBlock* block) {
  if (block == nullptr) return;
  inflateEnd(&block->stream);
  std::free(block);
}

namespace {

// Inflates the stored block in decoder->input into out.
int inflateBlock(TbDecodeBlock* decoder, std::uint64_t stored, std::uint32_t raw, std::uint8_t* out) {
  z_stream& z = decoder->stream;
  // Resetting keeps zlib's allocated state and clears what a previous block, even a failed one,
  // left behind.
  if (inflateReset(&z) != Z_OK) return -1;
  z.next_in = decoder->input;
  z.avail_in = static_cast<uInt>(stored);
  z.next_out = out;
  z.avail_out = raw;
  // The output has room for the whole block, so one call must reach the stream's end. Stopping
  // before it means damaged data, and ending with room left means a block shorter than the header
  // promised; both answer -1.
  const int status = inflate(&z, Z_FINISH);
  if (status != Z_STREAM_END || z.avail_out != 0) return -1;
  return static_cast<int>(raw);
}

// pread may deliver less than asked, so the loop advances until length is used up. An interrupted
// call is repeated; end of file or another error gives up. The descriptor's own position does not
// move, which is what allows sharing it.
bool preadExactly(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t got = pread(fd, at, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    length -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

int tbDecodeBlock(TbDecodeBlock* decoder, std::FILE* file, const TbCompressedFile& record,
                  std::uint32_t number, std::uint8_t* out) {
  if (number >= record.blockCount || record.blockSize != TbBlockSize) return -1;
  const std::uint32_t raw = rawLength(record, number);
  const std::uint64_t stored = record.offsets[number + 1] - record.offsets[number];
  if (std::fseek(file, static_cast<long>(record.offsets[number]), SEEK_SET) != 0) return -1;
  // Equal lengths mark a raw block, which goes straight to out and leaves the decoder untouched.
  if (stored == raw) {
    return std::fread(out, 1, raw, file) == raw ? static_cast<int>(raw) : -1;
  }
  if (std::fread(decoder->input, 1, stored, file) != stored) return -1;
  return inflateBlock(decoder, stored, raw, out);
}

int tbDecodeBlockAt(TbDecodeBlock* decoder, int fd, const TbCompressedFile& record, std::uint32_t number,
                    std::uint8_t* out) {
  if (number >= record.blockCount || record.blockSize != TbBlockSize) return -1;
  const std::uint32_t raw = rawLength(record, number);
  const std::uint64_t stored = record.offsets[number + 1] - record.offsets[number];
  if (stored == raw) return preadExactly(fd, out, raw, record.offsets[number]) ? static_cast<int>(raw) : -1;
  if (!preadExactly(fd, decoder->input, stored, record.offsets[number])) return -1;
  return inflateBlock(decoder, stored, raw, out);
}

std::size_t tbDecoderMemory() { return decoderMemory; }
void tbResetDecoderMemory() { decoderMemory = 0; }

bool tbWriteCompressed(const char* path, const std::uint8_t* data, std::uint64_t size) {
  if (size == 0) return false;
  const std::uint64_t blocks = (size + TbBlockSize - 1) / TbBlockSize;
  if (blocks > 0xFFFFFFFFu) return false;
  // Between 1 and 8192: 16384 bytes give two blocks and last = 8192, not 0.
  const std::uint32_t last = static_cast<std::uint32_t>(size - (blocks - 1) * TbBlockSize);

  std::vector<std::uint8_t> header(TbSignature, TbSignature + sizeof TbSignature);
  putU32(header, TbBlockSize);
  putU32(header, static_cast<std::uint32_t>(blocks));
  putU32(header, last);
  putU32(header, 0);
  std::vector<std::uint8_t> body;
  std::vector<std::uint64_t> offsets;
  // The header holds its 24 fixed bytes at this point, so three blocks put the data at 24 + 4 * 8
  // = 56. The offsets are appended later, and the header then ends exactly there.
  const std::uint64_t dataStart = header.size() + (blocks + 1) * 8;
  std::vector<std::uint8_t> packed(compressBound(TbBlockSize));
  for (std::uint64_t b = 0; b < blocks; ++b) {
    offsets.push_back(dataStart + body.size());
    const std::uint8_t* block = data + b * TbBlockSize;
    const uLong raw = b + 1 == blocks ? last : TbBlockSize;
    // compress2 takes length as the buffer's capacity and overwrites it with the packed size, so
    // it is set anew for each block.
    uLongf length = static_cast<uLongf>(packed.size());
    // At least one byte must be gained: a deflated block as long as its raw form would be taken
    // for raw data when read.
    if (compress2(packed.data(), &length, block, raw, TbCompressionLevel) == Z_OK && length < raw) {
      body.insert(body.end(), packed.data(), packed.data() + length);
    } else {
      body.insert(body.end(), block, block + raw);
    }
  }
  offsets.push_back(dataStart + body.size());
  for (std::uint64_t offset : offsets) putU64(header, offset);

  return replaceFile(path, [&](std::FILE* file) {
    return std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
           std::fwrite(body.data(), 1, body.size(), file) == body.size();
  });
}
