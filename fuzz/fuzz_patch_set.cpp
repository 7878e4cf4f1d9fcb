// Arbitrary bytes as a patch set: the reader must take it or raise
// EReadError, and each version it takes is applied to a fixed old file (its
// first OldSize bytes where it holds that many, so that a seed's versions
// are the very files it was made from), the shared content decoded into
// memory and read back by the version's patch; never reading or writing out
// of bounds (the input is a buffer of exactly its size). The input is
// sealed first (the table's digest and every patch's that its sizes place
// within it), so that the reader's other checks and the decoder meet every
// input rather than a digest refusing nearly all of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "bounded_sink.h"
#include "errors.h"
#include "patch_fuzz_old_file.h"
#include "patch_set.h"
#include "patch_set_seal.h"
#include "random_access_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::copy(data, data + size, bytes.get());
  const std::span<std::uint8_t> input(bytes.get(), size);
  updater::testing::SealPatchSet(input);
  updater::PatchSet set;
  try {
    set = updater::ReadPatchSet(input);
  } catch (const updater::EReadError&) {
    return 0;
  }
  const std::span<const std::uint8_t> fixed = fuzz::PatchFuzzOldFile();
  std::size_t budget = fuzz::kOutputBudget;
  for (const updater::SetVersion& version : set.versions) {
    const std::size_t oldSize =
        version.oldSize < fixed.size() ? static_cast<std::size_t>(version.oldSize) : fixed.size();
    updater::MemoryReader old(fixed.first(oldSize));
    fuzz::BoundedSink shared(budget, fuzz::BoundedSink::Kept::Yes);
    fuzz::BoundedSink output(budget);
    try {
      updater::ApplySetVersion(set, version, old, shared, output);
    } catch (const updater::EReadError&) {
    } catch (const fuzz::BoundedSink::Enough&) {
      return 0;
    }
  }
  return 0;
}
