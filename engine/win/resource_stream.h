#pragma once

#include <windows.h>

#include <string_view>

#include "byte_stream.h"

namespace updater::win {

// Reads an RCDATA resource of a module where the system has loaded it; no
// copy is made. Raises EResNotFound, naming the resource, when the module
// holds no such resource or it cannot be loaded.
class ResourceStream final : public ByteSource {
 public:
  ResourceStream(HMODULE module, const wchar_t* resourceName);

  std::optional<std::uint64_t> Remaining() const override { return bytes_.Remaining(); }

 protected:
  void ReadExactly(void* buffer, std::size_t count) override { bytes_.ReadBuffer(buffer, count); }

 private:
  MemorySource bytes_;
};

// The bytes of an RCDATA resource, or an empty span when the module has none.
std::span<const std::uint8_t> FindRcdata(HMODULE module, const wchar_t* resourceName);

}  // namespace updater::win
