// Where a game file is written: the install folder and the file's name.
#include <gtest/gtest.h>

#include <string>

#include "target_path.h"

namespace {

TEST(TargetPath, JoinsFolderAndFileWithOneSeparator) {
  const struct {
    std::wstring folder, path;
  } cases[] = {
      {L"C:\\Game\\", L"C:\\Game\\TORUMIKA.EXE"},
      {L"C:\\Game", L"C:\\Game\\TORUMIKA.EXE"},
      {L"C:/Game/", L"C:/Game/TORUMIKA.EXE"},
      {L"D:\\Apps\\Game", L"D:\\Apps\\Game\\TORUMIKA.EXE"},
      {L" C:\\Game ", L" C:\\Game \\TORUMIKA.EXE"},
      {L"", L"TORUMIKA.EXE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updater::TargetPath(c.folder, L"TORUMIKA.EXE"), c.path);
}

}  // namespace
