// Arbitrary bytes as a patch, applied to a fixed old file: the decoder must
// return or raise EReadError, never read or write out of bounds (the
// fuzzer's input is a buffer of exactly its size, so a read past the patch
// is caught; the old file is read only through its reader).
#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "errors.h"
#include "patch_decoder.h"
#include "patch_fuzz_old_file.h"
#include "random_access_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  updater::MemoryReader old(fuzz::PatchFuzzOldFile());
  updater::DiscardingSink sink;
  try {
    updater::ApplyPatch({data, size}, old, sink);
  } catch (const updater::EReadError&) {
  }
  return 0;
}
