// Conversions between the engine's UTF-8 texts and Windows' UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace updater::win {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace updater::win
