// The container decoder. It gives exactly what a byte-at-a-time decoder
// gives (same bytes, same writes, same failures) but works a token at a time
// with whole moves, reading the token stream where it lies in the container:
//
//  - a fast loop decodes while the token stream, the output count and the
//    work area are all at least one whole step away from their edges, so the
//    only check a token needs there is its copy distance;
//  - near an edge, tokens go one at a time through the careful path, which
//    checks everything, reads exactly the bytes of its token and writes out
//    a block when 2 MiB are held.
//
// Both paths write with fixed-size moves that may run past the bytes a token
// gives: the work area holds at most 2 MiB + one token before a flush, and
// bytes written past the end of a token are overwritten by the next one
// before they are ever written out.
#include "decoder.h"

#include <algorithm>
#include <bit>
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

// The fast loop moves a literal run as 40 bytes: up to 31 past the run in
// the token stream (inside its input margin) and in the work area.
constexpr std::size_t kLiteralRunMove = kLiteralRunMax;
// A copy writes up to 15 bytes past its end (see CopyMatch).
constexpr std::size_t kCopyOvershoot = 15;

static_assert(kFlushThreshold + kMaxTokenOutput + kLiteralRunMove + kCopyOvershoot <=
              kWorkAreaSize);

inline void Move8(std::uint8_t* to, const std::uint8_t* from) {
  std::memcpy(to, from, 8);
}
inline void Move16(std::uint8_t* to, const std::uint8_t* from) {
  std::memcpy(to, from, 16);
}
// The same where the two may overlap: all 16 bytes are read before any is written.
inline void Move16Overlapping(std::uint8_t* to, const std::uint8_t* from) {
  std::memmove(to, from, 16);
}

// For a distance of 2 to 7: the smallest whole number of periods that is at
// least 8 bytes, so an 8-byte move from that far back never overlaps itself.
constexpr std::uint8_t kPeriodsOf8OrMore[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies `length` (>= 1) bytes from `distance` (>= 1) back with the result of
// a byte-at-a-time copy: a distance shorter than the length repeats the last
// `distance` bytes. Writes up to kCopyOvershoot bytes past the end.
inline void CopyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  std::uint8_t* const end = out + length;
  if (distance >= 16) {
    // Each move reads 16 bytes that end at or before its destination, so
    // they are final already (overshoot: up to 15 bytes).
    do {
      Move16(out, from);
      out += 16;
      from += 16;
    } while (out < end);
    return;
  }
  if (distance >= 8) {  // the same with 8-byte moves (overshoot: up to 7)
    do {
      Move8(out, from);
      out += 8;
      from += 8;
    } while (out < end);
    return;
  }
  if (distance == 1) {  // one byte repeated
    std::memset(out, *from, length);
    return;
  }
  // Distances 2 to 7: the first 8 bytes one at a time, each possibly one this
  // copy has just written; then 8-byte moves from a whole number of periods
  // back. That source lies within the 8 + distance final bytes before `out`
  // (the period is at most 7 + distance), and at least 8 back. (Overshoot:
  // up to 7.)
  for (int i = 0; i < 8; ++i)
    out[i] = from[i];
  const std::size_t period = kPeriodsOf8OrMore[distance];
  for (out += 8; out < end; out += 8)
    Move8(out, out - period);
}

// The fields of a copy token. NearCopy, MidCopy and FarCopy differ only in
// which bits hold what, so they are read without branching on the kind: the
// kind is 0, 1 or 2 by the lead byte, the token has kind + 1 bytes, its
// length code is in byte number `kind`, and its distance in the top bits of
// the first three bytes read as one big-endian number.
struct CopyToken {
  std::size_t bytes;  // in the token stream, lead byte included
  std::size_t distance;
  std::size_t length;
};

struct CopyKinds {
  unsigned distanceShift[3];  // in the first three bytes read as one number
  std::uint32_t distanceMask[3];
  std::uint16_t lengthByCode[3][256];  // by kind, then by the byte holding the length
};

constexpr CopyKinds MakeCopyKinds() {
  CopyKinds kinds{};
  for (unsigned kind = 0; kind < 3; ++kind) {
    const CopyTokenFormat& format = *kCopyFormats[kind];
    kinds.distanceShift[kind] = 8 * (3 - format.bytes) + format.lengthBits;
    kinds.distanceMask[kind] = format.MaxDistance() - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
      kinds.lengthByCode[kind][byte] =
          static_cast<std::uint16_t>(CopyLength(format, byte & format.LengthCodeMask()));
    }
  }
  return kinds;
}

constexpr CopyKinds kCopyKinds = MakeCopyKinds();

// Lead bytes run NearCopy, MidCopy, FarCopy in that order.
constexpr unsigned kFirstMidLead = kMidCopy.tag << (8 - kMidCopy.tagBits);
constexpr unsigned kFirstFarLead = kFarCopy.tag << (8 - kFarCopy.tagBits);
inline unsigned CopyKindOfLead(unsigned lead) {
  return (lead >= kFirstMidLead) + (lead >= kFirstFarLead);
}

// Reads three bytes at `token`, whether or not the token has them: the
// caller makes sure they lie in the token stream.
inline CopyToken ParseCopy(const std::uint8_t* token) {
  const unsigned kind = CopyKindOfLead(token[0]);
  const std::uint32_t first3 =
      std::uint32_t{token[0]} << 16 | std::uint32_t{token[1]} << 8 | token[2];
  return {kind + 1u,
          ((first3 >> kCopyKinds.distanceShift[kind]) & kCopyKinds.distanceMask[kind]) + 1u,
          kCopyKinds.lengthByCode[kind][token[kind]]};
}

// The FlagByte being used: its bits not yet used at the top (bit 31 is the
// next token's), followed by a 1 that marks the end of the group. When all
// eight are used only that marker is left.
constexpr std::uint32_t kGroupDone = 0x80000000u;
inline std::uint32_t LoadFlags(std::uint8_t flagByte) {
  return std::uint32_t{flagByte} << 24 | kGroupDone >> 8;
}
inline bool NextIsLiteral(std::uint32_t flags) {
  return (flags & 0x80000000u) == 0;
}

class TokenDecoder {
 public:
  TokenDecoder(std::span<const std::uint8_t> stream, std::uint8_t* work, std::uint32_t unpackedSize,
               ByteSink& output)
      : src_(stream.data()),
        packed_(stream.size()),
        work_(work),
        unpacked_(unpackedSize),
        output_(output) {}

  void Run();

 private:
  [[noreturn]] static void Damaged() { throw EReadError(); }

  std::size_t Produced() const { return written_ + wp_; }

  void DecodeFastStretch();
  void DecodeTokenCarefully();
  void NextGroupIfDone();
  void WriteFirstBlock();

  const std::uint8_t* const src_;
  const std::size_t packed_;
  std::uint8_t* const work_;
  const std::size_t unpacked_;
  ByteSink& output_;

  // Everything below is the decoding position, shared by both paths. Between
  // tokens, flags_ is never kGroupDone: the next FlagByte is loaded as soon
  // as the group's eighth token is decoded.
  std::size_t si_ = 0;       // next token-stream byte; packed_ + 1 after the stream's end
  std::size_t wp_ = 0;       // output bytes held in the work area
  std::size_t written_ = 0;  // output bytes already written out
  std::uint32_t flags_ = 0;
};

// One step of the fast loop decodes the literal bytes before the next coded
// token of the group (up to 8), then that token. These are the most bytes a
// step reads from the token stream and adds to the output.
constexpr std::size_t kStepInputMargin = 8 + kMaxTokenBytes;
constexpr std::size_t kStepOutputMargin = 8 + kMaxTokenOutput;

// Decodes tokens while every step is sure to lie inside the token stream, to
// stay within UnpackedSize and to end below the flush threshold. Returns at
// the first step for which that is not sure.
void TokenDecoder::DecodeFastStretch() {
  if (packed_ < kStepInputMargin || si_ > packed_ - kStepInputMargin) return;
  const std::size_t outputEnd = wp_ + (unpacked_ - Produced());  // where the last byte will go
  const std::size_t outLimit = std::min(outputEnd, kFlushThreshold - 1);
  if (outLimit < kStepOutputMargin) return;

  // Local copies, so the compiler may keep them in registers: stores through
  // a byte pointer could otherwise alias the members.
  const std::uint8_t* in = src_ + si_;
  // A step starting at or before inLast reads only bytes of the stream.
  const std::uint8_t* const inLast = src_ + (packed_ - kStepInputMargin);
  std::uint8_t* out = work_ + wp_;
  // A step starting at or before outLast ends at or before outLimit: within
  // UnpackedSize, and below the flush threshold.
  std::uint8_t* const outLast = work_ + (outLimit - kStepOutputMargin);
  // A copy may reach back this far before the work area (none once a block
  // is written: a block is far longer than the longest distance).
  const std::size_t history = written_;
  std::uint32_t flags = flags_;

  while (in <= inLast && out <= outLast) {
    // The literal bytes before the next coded token (or the end of the
    // group) lie together in the stream: move 8, keep as many as there are.
    const int literals = std::countl_zero(flags);
    Move8(out, in);
    in += literals;
    out += literals;
    flags <<= literals;
    if (flags == kGroupDone) {
      flags = LoadFlags(*in++);
      continue;
    }
    flags <<= 1;  // a coded token
    if (IsLiteralRunLead(*in)) {
      const std::size_t length = LiteralRunLength(*in);
      std::memcpy(out, in + 1, kLiteralRunMove);
      in += 1 + length;
      out += length;
      continue;
    }
    const CopyToken copy = ParseCopy(in);
    if (copy.distance > static_cast<std::size_t>(out - work_) + history) Damaged();
    if (copy.length <= copy.distance && copy.length <= 16) {
      // One move: bytes it reads past `out` land past the copy's end.
      Move16Overlapping(out, out - copy.distance);
    } else {
      CopyMatch(out, copy.distance, copy.length);
    }
    in += copy.bytes;
    out += copy.length;
  }
  si_ = static_cast<std::size_t>(in - src_);
  wp_ = static_cast<std::size_t>(out - work_);
  flags_ = flags;
  NextGroupIfDone();  // the group's last token was coded
}

// Loads the next FlagByte once a group's eighth token is decoded. One wanted
// after the end of the stream is never used: any further token fails first.
void TokenDecoder::NextGroupIfDone() {
  if (flags_ != kGroupDone) return;
  flags_ = LoadFlags(si_ < packed_ ? src_[si_] : 0);
  ++si_;
}

// Decodes one token with every check: its bytes lie in the token stream, it
// stays within UnpackedSize, a copy reaches no further back than the output.
// Reads no byte outside its token.
void TokenDecoder::DecodeTokenCarefully() {
  // The index may stand one past the end, after a FlagByte wanted past it.
  if (si_ >= packed_) Damaged();
  const std::size_t available = packed_ - si_;
  const std::size_t remaining = unpacked_ - Produced();
  const std::uint8_t* const in = src_ + si_;
  std::uint8_t* const out = work_ + wp_;
  std::size_t length;
  if (NextIsLiteral(flags_)) {  // remaining >= 1 while decoding goes on
    *out = *in;
    si_ += 1;
    length = 1;
  } else if (IsLiteralRunLead(*in)) {
    length = LiteralRunLength(*in);
    if (1 + length > available || length > remaining) Damaged();
    std::memcpy(out, in + 1, length);
    si_ += 1 + length;
  } else {
    const CopyTokenFormat& format = CopyFormatOfLead(*in);
    if (format.bytes > available) Damaged();
    const CopyFields copy = DecodeCopy(format, in);
    if (copy.distance > Produced() || copy.length > remaining) Damaged();
    CopyMatch(out, copy.distance, copy.length);
    si_ += format.bytes;
    length = copy.length;
  }
  wp_ += length;
  flags_ <<= 1;
  NextGroupIfDone();
}

void TokenDecoder::WriteFirstBlock() {
  output_.WriteBuffer(work_, kFlushBlock);
  std::memmove(work_, work_ + kFlushBlock, wp_ - kFlushBlock);
  wp_ -= kFlushBlock;
  written_ += kFlushBlock;
}

void TokenDecoder::Run() {
  // The first FlagByte is fetched even for an empty output.
  flags_ = kGroupDone;
  NextGroupIfDone();
  while (Produced() < unpacked_) {
    DecodeFastStretch();
    if (Produced() == unpacked_) break;
    DecodeTokenCarefully();
    if (wp_ >= kFlushThreshold) WriteFirstBlock();
  }
  output_.WriteBuffer(work_, wp_);
}

}  // namespace

void DecodePayload(std::span<const std::uint8_t> container, ByteSink& output) {
  if (container.size() < kHeaderSize) throw EReadError();
  const ContainerHeader sizes = ParseHeader(container.data());
  if (sizes.packedSize >= kSizeLimit || sizes.unpackedSize >= kSizeLimit) throw EReadError();
  if (container.size() - kHeaderSize < sizes.packedSize) throw EReadError();

  const Buffer work = AllocateBuffer(kWorkAreaSize);
  TokenDecoder(container.subspan(kHeaderSize, sizes.packedSize), work.get(), sizes.unpackedSize,
               output)
      .Run();
}

void DecodePayload(ByteSource& input, ByteSink& output) {
  std::uint8_t header[kHeaderSize];
  input.ReadBuffer(header, kHeaderSize);
  const ContainerHeader sizes = ParseHeader(header);
  if (sizes.packedSize >= kSizeLimit || sizes.unpackedSize >= kSizeLimit) throw EReadError();
  if (const auto remaining = input.Remaining(); remaining && *remaining < sizes.packedSize) {
    throw EReadError();
  }
  const std::size_t size = kHeaderSize + sizes.packedSize;
  const Buffer container = AllocateBuffer(size);
  std::memcpy(container.get(), header, kHeaderSize);
  input.ReadBuffer(container.get() + kHeaderSize, sizes.packedSize);
  DecodePayload({container.get(), size}, output);
}

}  // namespace updater
