// Arbitrary bytes as a patch, applied to a fixed old file: the decoder must
// return or raise EReadError, never read or write out of bounds (the
// fuzzer's input is a buffer of exactly its size, so a read past the patch
// is caught; the old file is read only through its reader). The input is
// sealed first (its PatchDigest written), so that the decoder meets every
// input rather than the digest check refusing nearly all of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bounded_sink.h"
#include "errors.h"
#include "patch_decoder.h"
#include "patch_format.h"
#include "patch_fuzz_old_file.h"
#include "random_access_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto patch = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::copy(data, data + size, patch.get());
  if (size >= updater::kPatchHeaderSize) updater::SealPatch({patch.get(), size});
  updater::MemoryReader old(fuzz::PatchFuzzOldFile());
  std::size_t budget = fuzz::kOutputBudget;
  fuzz::BoundedSink sink(budget);
  try {
    updater::ApplyPatch({patch.get(), size}, old, sink);
  } catch (const updater::EReadError&) {
  } catch (const fuzz::BoundedSink::Enough&) {
  }
  return 0;
}
