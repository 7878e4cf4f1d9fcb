#include "target_path.h"

namespace updater {

std::wstring TargetPath(std::wstring_view installDir, std::wstring_view fileName) {
  std::wstring path(installDir);
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += fileName;
  return path;
}

}  // namespace updater
