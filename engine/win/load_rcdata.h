// The updater's own resources, read where the system has mapped them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace updater::win {

// The bytes of an RCDATA resource of `module`; no copy is made, and they stay
// valid as long as the module is loaded. Raises EResNotFound, naming the
// resource, when the module holds no such resource or it cannot be loaded.
std::span<const std::uint8_t> LoadRcdata(HMODULE module, const wchar_t* resourceName);

// Whether `module` holds an RCDATA resource of that name.
bool HasRcdata(HMODULE module, const wchar_t* resourceName);

}  // namespace updater::win
