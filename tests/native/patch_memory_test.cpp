// The patch decoder's memory stays within kPatchDecoderMemory whatever the
// files' sizes: counted on the heap (every allocation of this program goes
// through bench/heap_counter), for a 64 MiB new file and for an old file
// beyond 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "byte_sink.h"
#include "diff.h"
#include "errors.h"
#include "heap_counter.h"
#include "large_old_file.h"
#include "patch_decoder.h"
#include "patch_writer.h"
#include "random_access_reader.h"
#include "sample_inputs.h"

namespace updater {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the decoder may hold beyond its bound: small objects of its own.
constexpr std::size_t kSlack = 64 << 10;

// Keeps the new file in a temporary file, not on the heap, for the copies
// that read it back.
class TemporaryFileSink final : public ReadBackSink {
 public:
  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(buffer, 1, count, file_.get()) != count ||
        std::fseek(file_.get(), 0, SEEK_END) != 0) {
      throw EReadError();
    }
  }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    if (std::fwrite(buffer, 1, count, file_.get()) != count) throw EWriteError();
  }

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Close> file_{std::tmpfile()};
};

std::size_t PeakHeapOfApply(std::span<const std::uint8_t> patch, RandomAccessReader& old,
                            unsigned threads = 1) {
  TemporaryFileSink sink;
  bench::ResetHeapPeak();
  ApplyPatch(patch, old, sink, {.threads = threads});
  return bench::HeapPeakSinceReset();
}

TEST(PatchMemory, BoundedForA64MiBFile) {
  Bytes oldFile = testing::MixedBytes(std::size_t{64} << 20, 17);
  Bytes newFile(oldFile.begin() + (1 << 20), oldFile.end());
  const Bytes text = testing::EnglishText(300000);
  newFile.insert(newFile.begin() + (20 << 20), text.begin(), text.end());
  for (std::size_t at = 0; at < newFile.size(); at += 100003)
    newFile[at] ^= 0x11;
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.threads = 2});
  MemoryReader old(oldFile);
  EXPECT_LE(PeakHeapOfApply(patch, old), kPatchDecoderMemory + kSlack);
  // Each thread more holds a segment of 16 MiB, its models and old bytes.
  for (const unsigned threads : {2u, kMostDecoderThreads, kMostDecoderThreads + 5}) {
    const std::size_t more = std::min(threads, kMostDecoderThreads) - 1;
    EXPECT_LE(PeakHeapOfApply(patch, old, threads),
              kPatchDecoderMemory + more * kPatchDecoderThreadMemory + kSlack)
        << threads;
  }
  bench::ResetHeapPeak();
  DigestOldFile(old);
  EXPECT_LE(bench::HeapPeakSinceReset(), kOldReadPiece + kSlack);
}

TEST(PatchMemory, BoundedForAnOldFileBeyond4GiB) {
  testing::LargeOldFile old;
  const Bytes newFile(std::size_t{40} << 20, 0);
  // Segments of 16 MiB, each aligned with the old file's zeros beyond 3 GiB.
  std::vector<ybpack::PatchSegment> segments;
  for (std::uint64_t start = 0; start < newFile.size(); start += ybpack::kDiffPartSize) {
    const std::uint64_t size =
        std::min<std::uint64_t>(ybpack::kDiffPartSize, newFile.size() - start);
    ybpack::PatchWriter writer(old, newFile, start, size, kMostTableBits);
    writer.Write({{ybpack::DiffOp::Kind::Aligned, (std::uint64_t{3} << 30) + start, size}});
    segments.push_back(writer.FinishSegment());
  }
  const Bytes patch = ybpack::AssemblePatch({.tableBits = kMostTableBits,
                                             .segmentBits = kMostSegmentBits,
                                             .oldSize = testing::LargeOldFile::kSize,
                                             .newSize = newFile.size(),
                                             .newDigest = DigestOf(newFile)},
                                            segments);
  EXPECT_LE(PeakHeapOfApply(patch, old), kPatchDecoderMemory + kSlack);
}

}  // namespace
}  // namespace updater
