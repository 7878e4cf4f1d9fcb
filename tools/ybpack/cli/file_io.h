// Files of the command-line program: inputs read whole, outputs that appear
// only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_sink.h"

namespace ybpack {

// Reads a whole file into memory of exactly its size; raises CliError naming it on failure.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// A file that appears under its name only when complete: what is written
// goes to a new temporary file beside `path`, which replaces `path` on
// Commit. Until then, and when anything fails, an existing `path` is
// untouched; an uncommitted temporary file is removed. Failures raise
// CliError naming `path`.
class OutputFile final : public updater::ByteSink {
 public:
  explicit OutputFile(std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  void Commit();

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::string path_;
  std::string temporary_;
  std::unique_ptr<std::FILE, Closer> file_;
};

// Writes `bytes` to `path` through an OutputFile.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace ybpack
