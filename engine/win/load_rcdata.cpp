#include "load_rcdata.h"

#include "errors.h"
#include "text.h"

namespace updater::win {

namespace {
const wchar_t* const kRcdata = MAKEINTRESOURCEW(10);  // RT_RCDATA
}  // namespace

std::span<const std::uint8_t> LoadRcdata(HMODULE module, const wchar_t* resourceName) {
  const HRSRC info = FindResourceW(module, resourceName, kRcdata);
  const HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) throw EResNotFound(WideToUtf8(resourceName));
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, info)};
}

bool HasRcdata(HMODULE module, const wchar_t* resourceName) {
  return FindResourceW(module, resourceName, kRcdata) != nullptr;
}

}  // namespace updater::win
