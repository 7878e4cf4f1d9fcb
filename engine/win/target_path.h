// Where a game file is written: its name in the install folder.
#pragma once

#include <string>
#include <string_view>

namespace updater {

// `installDir` followed by `fileName`, with one "\\" between them unless the
// folder is empty or already ends in a separator.
std::wstring TargetPath(std::wstring_view installDir, std::wstring_view fileName);

}  // namespace updater
