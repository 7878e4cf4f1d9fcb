// Another program's hold on the game's files, as the engine's system calls
// meet it: chosen calls on chosen files are refused with a chosen error, a
// number of times or for good, and then passed on to the system. The pauses
// the engine takes while it waits are counted, not slept, so that a test of
// a hold of any length takes no time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// The engine's file calls a hold can refuse.
enum class FileCall {
  Open,        // CreateFileW of an existing file
  Delete,      // DeleteFileW
  Link,        // CreateHardLinkW, by the name it makes
  Copy,        // CopyFileW, by the name it makes
  Rename,      // MoveFileExW, by the name it moves
  Attributes,  // GetFileAttributesW
};

inline constexpr int kForGood = -1;

struct Refusal {
  FileCall call;
  std::wstring pathEnd;  // the calls whose path ends so
  DWORD error;
  int times;  // kForGood: every time
};

// For as long as it lives, the refusals apply to every call this test
// program makes (the engine is linked into it), and Sleep only counts.
// A refusal meets only a file that exists (a hold is on a file), except
// for Attributes, which stands for a failure to read them.
class HeldFiles {
 public:
  explicit HeldFiles(std::vector<Refusal> refusals);
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // The pauses asked for, in all.
  DWORD PausedMs() const;
  // How many calls were refused.
  int Refused() const;
};

}  // namespace testing_support
