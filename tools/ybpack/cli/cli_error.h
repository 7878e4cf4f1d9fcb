// A problem with one file, reported as "ybpack: FILE: what" with exit code 1.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ybpack {

class CliError : public std::runtime_error {
 public:
  CliError(std::string path, const std::string& what)
      : std::runtime_error(what), file(std::move(path)) {}
  std::string file;
};

}  // namespace ybpack
