// Applying a patch (patch_format.h): the new file rebuilt from the old file
// and the patch, checked against its digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "byte_sink.h"
#include "content_digest.h"
#include "patch_format.h"
#include "random_access_reader.h"

namespace updater {

// The most bytes read from the old file at once, and the blocks the new
// file is written in (the last one may be shorter).
inline constexpr std::size_t kOldReadPiece = std::size_t{1} << 20;
inline constexpr std::size_t kNewWriteBlock = std::size_t{1} << 20;

// What ApplyPatch holds on one thread, whatever the files' sizes: the
// window of the new file (kNewWindow), the old bytes around the cursor,
// the models (about 2.4 MiB at most: patch_model.h), and the digest's
// state. Each thread beyond the first (at most kMostDecoderThreads in all)
// holds a segment of the new file whole (16 MiB at most), its own old bytes
// and models: kPatchDecoderThreadMemory more. DigestOldFile holds one piece.
inline constexpr std::size_t kOldCacheSize = std::size_t{256} << 10;
inline constexpr std::size_t kPatchDecoderMemory = std::size_t{12} << 20;
inline constexpr std::size_t kPatchDecoderThreadMemory = std::size_t{20} << 20;
inline constexpr unsigned kMostDecoderThreads = 3;

// The header of a patch held in memory, checked for form: its signature,
// table bits and reserved field, that its streams fill the rest of the
// patch exactly, and its digest (PatchDigest: a patch damaged anywhere is
// refused here). Raises EReadError otherwise.
PatchHeader ReadPatchHeader(std::span<const std::uint8_t> patch);

// Called with the bytes digested so far, after each piece.
using DigestProgress = std::function<void(std::uint64_t bytesDone)>;

// The old file's content digest, read in pieces of kOldReadPiece. Raises
// EReadError when the file gives fewer bytes than its size.
ContentDigest DigestOldFile(RandomAccessReader& old, const DigestProgress& progress = {});

// Told of each piece ApplyPatch reads of the old file (on the thread that
// called it, when it decodes on one thread: ApplyOptions): where the piece
// lies and its bytes (the caller may count them, for its progress).
using OldFileRead = std::function<void(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;

struct ApplyOptions {
  // Threads that decode at once (where the patch lets them: one segment of
  // the new file each, 2 to 16 MiB as the diff makes them; at most
  // kMostDecoderThreads); the result is the same for any number. With more
  // than one, the old file is read from each of them at once (every read
  // says its offset), and `oldRead` is called from whichever read the
  // piece, one call at a time.
  unsigned threads = 1;
  OldFileRead oldRead;
};

// Rebuilds the new file from `old` and the patch held in memory (read where
// it lies), writing it to `output` in blocks of at most kNewWriteBlock, in
// order, from the calling thread;
// copies of the new file's bytes before the ring (kNewWindow) or before
// their segment read them back from `output` (ReadBack), so the sink must
// give back what was written, at any offset written. The old file is read in
// pieces of at most kOldReadPiece, as the instructions need it; its size must
// be the one recorded (its digest is not checked here: see DigestOldFile).
// Memory: kPatchDecoderMemory at most on one thread, whatever the sizes,
// and kPatchDecoderThreadMemory for each thread more.
//
// A damaged or hostile patch (a header or stream out of form, a copy beyond
// the old file or before the new file's start, a length beyond the new
// size), an old file of another size or one that ends early, and a result
// whose digest is not the recorded one raise EReadError; nothing is read or
// written outside its bounds. Bytes written before a failure stay written:
// they are the caller's to discard. EOutOfMemory when the working memory
// cannot be had; the sink's exceptions pass through.
void ApplyPatch(std::span<const std::uint8_t> patch, RandomAccessReader& old, ReadBackSink& output,
                const ApplyOptions& options = {});

}  // namespace updater
