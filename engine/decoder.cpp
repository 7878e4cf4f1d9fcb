#include "decoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "container.h"
#include "errors.h"

namespace updater {

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

Buffer AllocateBuffer(std::size_t size) {
  try {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

// Copies `length` bytes from `distance` back, with the result of a
// byte-at-a-time copy. May write up to 16 bytes past the end of the copy;
// the work area has room for that, and those bytes are overwritten by later
// tokens before they are ever written out.
inline void CopyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  std::uint8_t* const end = out + length;
  if (distance >= 16) {
    // Each 16-byte chunk reads only bytes that are already final.
    do {
      std::memcpy(out, from, 16);
      out += 16;
      from += 16;
    } while (out < end);
    return;
  }
  if (distance == 1) {
    std::memset(out, *from, length);
    return;
  }
  // Lay down the first 16 bytes of the repeating pattern, then go on in
  // 8-byte chunks from a whole number of periods back (8 to 16 bytes), which
  // never overlap their destination.
  for (int i = 0; i < 16; ++i) out[i] = from[i];
  const std::size_t step = 16 - 16 % distance;
  for (out += 16; out < end; out += 8) std::memcpy(out, out - step, 8);
}

class TokenDecoder {
 public:
  TokenDecoder(const std::uint8_t* source, std::size_t packedSize, std::uint8_t* work,
               std::uint32_t unpackedSize, ByteSink& output)
      : src_(source), packed_(packedSize), work_(work), unpacked_(unpackedSize), output_(output) {}

  void Run();

 private:
  [[noreturn]] static void Damaged() { throw EReadError(); }

  // The stream must hold `count` more token bytes. (The index may already
  // stand one past the end, after a FlagByte fetched from the slack.)
  void Need(std::size_t count) const {
    if (si_ + count > packed_) Damaged();
  }

  void Copy(std::size_t distance, std::size_t length) {
    if (distance > produced_ || length > unpacked_ - produced_) Damaged();
    CopyMatch(work_ + wp_, distance, length);
  }

  std::size_t DecodeCodedToken();
  void FlushFullBlocks();

  const std::uint8_t* const src_;
  const std::size_t packed_;
  std::uint8_t* const work_;
  const std::uint32_t unpacked_;
  ByteSink& output_;

  std::size_t si_ = 0;        // next token-stream byte
  std::size_t wp_ = 0;        // bytes held in the work area
  std::uint32_t produced_ = 0;
};

std::size_t TokenDecoder::DecodeCodedToken() {
  Need(1);
  const unsigned lead = src_[si_++];
  if (lead < 0x80) {
    if ((lead & 3) == 3) {  // LiteralRun
      const std::size_t length = (lead >> 2) + kLiteralRunMin;
      Need(length);
      if (length > unpacked_ - produced_) Damaged();
      // Fixed-size moves: the source has 256 bytes of slack, the work area room to spare.
      std::memcpy(work_ + wp_, src_ + si_, 32);
      std::memcpy(work_ + wp_ + 32, src_ + si_ + 32, 8);
      si_ += length;
      return length;
    }
    const std::size_t length = (lead & 3) + 2;  // NearCopy
    Copy((lead >> 2) + 1, length);
    return length;
  }
  if (lead < 0xC0) {  // MidCopy
    Need(1);
    const unsigned second = src_[si_++];
    const std::size_t length = (second & 0x0F) + 3;
    Copy(((lead & 0x3F) << 4 | second >> 4) + 1, length);
    return length;
  }
  Need(2);  // FarCopy
  const unsigned second = src_[si_];
  const unsigned code = src_[si_ + 1];
  si_ += 2;
  const std::size_t length = code == 0xFE ? 1024 : code == 0xFF ? 4096 : code + 3;
  Copy(((lead & 0x3F) << 8 | second) + 1, length);
  return length;
}

void TokenDecoder::FlushFullBlocks() {
  if (wp_ < kFlushThreshold) return;
  output_.WriteBuffer(work_, kFlushBlock);
  std::memmove(work_, work_ + kFlushBlock, wp_ - kFlushBlock);
  wp_ -= kFlushBlock;
}

void TokenDecoder::Run() {
  // The first FlagByte is fetched even for an empty output; with an empty
  // token stream it comes from the zeroed slack.
  unsigned flags = src_[si_++];
  unsigned tokensInGroup = 0;
  while (produced_ < unpacked_) {
    std::size_t length;
    if ((flags & 0x80) == 0) {  // LiteralByte
      Need(1);
      work_[wp_] = src_[si_++];
      length = 1;
    } else {
      length = DecodeCodedToken();
    }
    wp_ += length;
    produced_ += static_cast<std::uint32_t>(length);
    flags <<= 1;
    // A new FlagByte follows every eighth token, the stream's last included;
    // past the end of the stream it comes from the slack and is never used.
    if (++tokensInGroup == 8) {
      flags = src_[si_++];
      tokensInGroup = 0;
    }
    FlushFullBlocks();
  }
  output_.WriteBuffer(work_, wp_);
}

}  // namespace

void DecodePayload(ByteSource& input, ByteSink& output) {
  std::uint8_t header[kHeaderSize];
  input.ReadBuffer(header, kHeaderSize);
  const ContainerHeader sizes = ParseHeader(header);
  if (sizes.packedSize >= kSizeLimit || sizes.unpackedSize >= kSizeLimit) throw EReadError();
  if (const auto remaining = input.Remaining(); remaining && *remaining < sizes.packedSize) {
    throw EReadError();
  }

  const std::size_t packed = sizes.packedSize;
  Buffer source = AllocateBuffer(packed + kSourceSlack);
  Buffer work = AllocateBuffer(kWorkAreaSize);
  input.ReadBuffer(source.get(), packed);
  std::memset(source.get() + packed, 0, kSourceSlack);

  TokenDecoder(source.get(), packed, work.get(), sizes.unpackedSize, output).Run();
}

}  // namespace updater
