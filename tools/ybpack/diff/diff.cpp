/*
 * Builds the patch from an old file to a new one: it checks the options, takes both digests,
 * indexes the old file, parses the new file in stretches and codes their operations. Stretches may
 * be parsed at once, but they go through a single PatchWriter in file order, because its cursor
 * and model carry on from one stretch to the next. The patch is finished only once the operations
 * are seen to cover the new file.
 */
#include "diff.h"

#include <optional>
#include <stdexcept>

#if YBPACK_THREADS
#include <thread>
#endif

#include "content_digest.h"
#include "diff_parser.h"
#include "old_matcher.h"
#include "parallel_parts.h"
#include "patch_writer.h"

namespace ybpack {

std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> oldFile,
                                    std::span<const std::uint8_t> newFile,
                                    const DiffOptions& options) {
  if (options.threads == 0 || options.stretchSize == 0) {
    throw std::invalid_argument("MakePatch: threads and stretch size must be at least 1");
  }
  updater::ContentDigest oldDigest, newDigest;
  const auto takeDigests = [&] {
    oldDigest = updater::DigestOf(oldFile);
    newDigest = updater::DigestOf(newFile);
  };
#if YBPACK_THREADS
  // The digests are taken on a thread of their own while the matcher is built.
  std::jthread digests(takeDigests);
  const auto matcher = OldMatcher::For(oldFile, options.threads, options.blockHashing);
  // Finish reads both digests below, so the thread that writes them must have ended by then.
  digests.join();
#else
  takeDigests();
  const auto matcher = OldMatcher::For(oldFile, options.threads, options.blockHashing);
#endif

  updater::MemoryReader oldReader(oldFile);
  PatchWriter writer(oldReader, newFile);
  // Rounded up so that a short last stretch counts: 40 MiB in stretches of 16 MiB gives 3, the
  // last of 8 MiB. An empty new file gives 0.
  const std::uint64_t stretches = (newFile.size() + options.stretchSize - 1) / options.stretchSize;
  // The pipeline hands over its parts' token lists; each stretch's
  // operations wait in their own slot until written, in order.
  std::vector<std::optional<DiffOps>> parsed(stretches);
  std::size_t written = 0;
  ParsePartsInOrder(
      stretches, options.threads,
      [&](std::size_t stretch) {
        const std::uint64_t begin = stretch * options.stretchSize;
        const std::uint64_t end =
            std::min<std::uint64_t>(newFile.size(), begin + options.stretchSize);
        parsed[stretch] = ParseStretch(*matcher, oldFile, newFile, begin, end);
        return TokenList{};
      },
      [&](const TokenList&) {
        writer.Write(*parsed[written]);
        // Frees the operations as soon as they are coded, rather than holding those of the whole
        // file.
        parsed[written++].reset();
      });
  if (writer.Produced() != newFile.size()) {
    throw std::logic_error("MakePatch: the operations do not cover the new file");
  }
  return writer.Finish({.oldSize = oldFile.size(),
                        .oldDigest = oldDigest,
                        .newSize = newFile.size(),
                        .newDigest = newDigest});
}

}  // namespace ybpack
