#include "load_rcdata.h"

#include "errors.h"
#include "text.h"

namespace updater::win {

std::span<const std::uint8_t> LoadRcdata(HMODULE module, const wchar_t* resourceName) {
  const HRSRC info = FindResourceW(module, resourceName, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) throw EResNotFound(WideToUtf8(resourceName));
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, info)};
}

}  // namespace updater::win
