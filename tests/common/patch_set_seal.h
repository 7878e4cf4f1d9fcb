// A patch set's digests written again after its bytes were changed: the
// table's and each patch's, as far as the set's sizes place them within its
// bytes. What a hostile set can say of itself, so that the reader's other
// checks meet it rather than a digest refusing it.
#pragma once

#include <cstdint>
#include <span>

#include "content_digest.h"
#include "little_endian.h"
#include "patch_format.h"
#include "patch_set.h"

namespace updater::testing {

inline void SealPatchSet(std::span<std::uint8_t> set) {
  if (set.size() < kSetHeaderBytes) return;
  const std::uint64_t versions = LoadLE32(set.data() + 4);
  const std::uint64_t tableEnd = kSetHeaderBytes + versions * kSetVersionEntryBytes;
  if (set.size() < tableEnd + kContentDigestBytes) return;
  const auto table = static_cast<std::size_t>(tableEnd);
  StoreContentDigest(set.data() + table, DigestOf(set.first(table)));

  std::span<std::uint8_t> rest = set.subspan(table + kContentDigestBytes);
  for (std::uint64_t i = 0; i <= versions; ++i) {
    const std::uint64_t size =
        LoadLE64(i == 0 ? set.data() + 8
                        : set.data() + kSetHeaderBytes + (i - 1) * kSetVersionEntryBytes + 24);
    if (size > rest.size()) return;
    const auto patch = rest.first(static_cast<std::size_t>(size));
    if (patch.size() >= kPatchHeaderSize) SealPatch(patch);
    rest = rest.subspan(patch.size());
  }
}

}  // namespace updater::testing
