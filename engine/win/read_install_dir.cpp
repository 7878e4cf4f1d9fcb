#include "read_install_dir.h"

#include <vector>

#include "errors.h"
#include "text.h"
#include "unique_handle.h"

namespace updater {

namespace {

using win::UniqueRegistryKey;

UniqueRegistryKey OpenMakerKey(const RegistryLocation& location) {
  HKEY key = nullptr;
  // Creating needs no more than read access to the new key; an absent maker
  // key is created empty, as the game's installer would.
  if (RegCreateKeyExW(location.root, location.makerKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return UniqueRegistryKey();
  }
  return UniqueRegistryKey(key);
}

UniqueRegistryKey OpenProductKey(HKEY makerKey, const RegistryLocation& location) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(makerKey, location.productKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return UniqueRegistryKey();
  }
  return UniqueRegistryKey(key);
}

std::wstring ExpandEnvironment(const std::wstring& text, const std::string& valueName) {
  DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  for (;;) {
    if (size == 0) throw ERegistryException::ReadFailed(valueName);
    std::wstring expanded(size, L'\0');
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    if (needed == 0) throw ERegistryException::ReadFailed(valueName);
    if (needed <= size) {
      expanded.resize(needed - 1);  // without the terminating NUL
      return expanded;
    }
    size = needed;  // the environment grew in between
  }
}

}  // namespace

std::wstring ReadInstallDir(const RegistryLocation& location) {
  const UniqueRegistryKey makerKey = OpenMakerKey(location);
  if (!makerKey) return {};
  const UniqueRegistryKey productKey = OpenProductKey(makerKey.Get(), location);
  if (!productKey) return {};

  const wchar_t* const valueName = location.valueName.c_str();
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(productKey.Get(), valueName, nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  if (size == 0) return {};

  const std::string name = win::WideToUtf8(location.valueName);
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(productKey.Get(), valueName, nullptr, &type, data.data(), &size) !=
      ERROR_SUCCESS) {
    throw ERegistryException::ReadFailed(name);
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException::WrongType(name);

  const auto* text = reinterpret_cast<const wchar_t*>(data.data());
  std::wstring folder(text, size / sizeof(wchar_t));
  if (const std::size_t nul = folder.find(L'\0'); nul != std::wstring::npos) folder.resize(nul);
  return type == REG_EXPAND_SZ ? ExpandEnvironment(folder, name) : folder;
}

}  // namespace updater
