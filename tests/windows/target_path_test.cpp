// Where a game file is written: the install folder and the file's name.
#include <gtest/gtest.h>

#include <string>

#include "target_path.h"

namespace {

TEST(TargetPath, JoinsFolderAndFileWithOneSeparator) {
  const struct {
    std::wstring folder, path;
  } cases[] = {
      {L"C:\\Game\\", L"C:\\Game\\GAME.EXE"},   {L"C:\\Game", L"C:\\Game\\GAME.EXE"},
      {L"C:/Game/", L"C:/Game/GAME.EXE"},       {L"D:\\Apps\\Game", L"D:\\Apps\\Game\\GAME.EXE"},
      {L" C:\\Game ", L" C:\\Game \\GAME.EXE"}, {L"", L"GAME.EXE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updater::TargetPath(c.folder, L"GAME.EXE"), c.path);
}

}  // namespace
