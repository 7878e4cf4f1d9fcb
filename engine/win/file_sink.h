#pragma once

#include <windows.h>

#include "byte_sink.h"

namespace updater::win {

// Writes to an open file handle (borrowed, not closed). Raises EWriteError
// when the file takes fewer bytes than given.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  HANDLE file_;
};

}  // namespace updater::win
