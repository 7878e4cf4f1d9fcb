// Command-line parsing of ybpack: what to do, on which files, at which level,
// on how many threads.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "pack.h"

namespace ybpack {

enum class Verb { Pack, Unpack, Info, Checksum, Diff, Patch, Index, Help };

struct NamedInput {
  std::string name;
  std::string path;
};

// index: a new file and the patches (by resource name) that make it.
struct IndexedFile {
  std::string name;
  std::string newPath;
  std::vector<NamedInput> patches;
};

struct CommandLine {
  Verb verb = Verb::Help;
  std::string input;                      // diff and patch: the old file
  std::string second;                     // diff: the new file; patch: the patch or set
  std::vector<std::string> from;          // diff of a set: the old files (--from)
  std::vector<NamedInput> namedInputs;    // checksum: NAME=CONTAINER
  std::vector<IndexedFile> indexedFiles;  // index: NAME=NEW[,RESOURCE=PATCH...]
  std::string output;
  PackLevel level = PackLevel::Best;
  unsigned threads = 1;  // pack, diff and patch: --threads, or DefaultThreadCount()
};

// Wrong usage: exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ybpack
