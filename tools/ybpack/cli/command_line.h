// Command-line parsing of ybpack: what to do, on which files, at which level.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "encoder.h"

namespace ybpack {

enum class Verb { Pack, Unpack, Info, Digest, Help };

struct NamedInput {
  std::string name;
  std::string path;
};

struct CommandLine {
  Verb verb = Verb::Help;
  std::string input;
  std::vector<NamedInput> namedInputs;  // digest: NAME=CONTAINER
  std::string output;
  PackLevel level = PackLevel::Best;
};

// Wrong usage: exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A problem with one file: reported as "ybpack: FILE: what", exit code 1.
class CliError : public std::runtime_error {
 public:
  CliError(std::string path, const std::string& what)
      : std::runtime_error(what), file(std::move(path)) {}
  std::string file;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ybpack
