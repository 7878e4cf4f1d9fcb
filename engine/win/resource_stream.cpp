#include "resource_stream.h"

#include "errors.h"
#include "text.h"

namespace updater::win {

namespace {

std::optional<std::span<const std::uint8_t>> LoadRcdata(HMODULE module, const wchar_t* name) {
  HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, info);
  if (!loaded) return std::nullopt;
  const void* bytes = LockResource(loaded);
  if (!bytes) return std::nullopt;
  return std::span(static_cast<const std::uint8_t*>(bytes), SizeofResource(module, info));
}

std::span<const std::uint8_t> LoadRcdataOrThrow(HMODULE module, const wchar_t* name) {
  const auto bytes = LoadRcdata(module, name);
  if (!bytes) throw EResNotFound(WideToUtf8(name));
  return *bytes;
}

}  // namespace

ResourceStream::ResourceStream(HMODULE module, const wchar_t* resourceName)
    : bytes_(LoadRcdataOrThrow(module, resourceName)) {}

std::span<const std::uint8_t> FindRcdata(HMODULE module, const wchar_t* resourceName) {
  return LoadRcdata(module, resourceName).value_or(std::span<const std::uint8_t>{});
}

}  // namespace updater::win
