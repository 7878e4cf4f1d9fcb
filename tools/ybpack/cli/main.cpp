// ybpack: makes and inspects payload containers and patches for the updater.
//
//   ybpack pack INPUT -o OUTPUT [--level best|fast] [--threads N]
//   ybpack unpack CONTAINER -o OUTPUT
//   ybpack info CONTAINER|PATCH
//   ybpack checksum NAME=CONTAINER... -o OUTPUT
//   ybpack diff OLD NEW -o PATCH [--threads N]
//   ybpack diff --from OLD1 --from OLD2... NEW -o SET [--threads N]
//   ybpack patch OLD PATCH|SET -o NEW [--threads N]
//   ybpack index NAME=NEW[,RESOURCE=PATCH...]... -o OUTPUT
//
// Exit codes: 0 success, 1 bad data or I/O failure, 2 wrong usage. Output
// files appear only when complete: they are written under a temporary name
// and renamed at the end.
//
// Memory: unpack, info and checksum hold one container and the decoder's
// 3 MiB work area (unpack writes as it decodes; info and checksum keep only
// the checksum); pack holds the input, the container, and for each thread a
// match finder, its parse arrays and the tokens of up to two parts. diff
// holds both files, the old file's index and the patch; patch holds the
// patch and the patch decoder's memory (kPatchDecoderMemory), reading the
// old file in pieces; index reads each new file in pieces and holds one
// patch at a time.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "cli_error.h"
#include "command_line.h"
#include "container.h"
#include "container_decoder.h"
#include "diff.h"
#include "errors.h"
#include "file_io.h"
#include "pack.h"
#include "patch_decoder.h"
#include "patch_index.h"
#include "patch_set.h"
#include "patch_set_diff.h"
#include "payload_checksum.h"

#if YBPACK_THREADS
#include <thread>
#endif

namespace ybpack {
namespace {

constexpr const char* kUsage =
    "usage: ybpack pack INPUT -o OUTPUT [--level best|fast] [--threads N]\n"
    "       ybpack unpack CONTAINER -o OUTPUT\n"
    "       ybpack info CONTAINER\n"
    "       ybpack checksum NAME=CONTAINER... -o OUTPUT\n"
    "       ybpack diff OLD NEW -o PATCH [--threads N]\n"
    "       ybpack diff --from OLD1 --from OLD2... NEW -o SET [--threads N]\n"
    "       ybpack patch OLD PATCH|SET -o NEW [--threads N]\n"
    "       ybpack index NAME=NEW[,RESOURCE=PATCH...]... -o OUTPUT\n"
    "\n"
    "Makes and inspects the payload containers the updater carries.\n"
    "  pack     compress INPUT into a container (default level: best), on N\n"
    "           threads (default: one per core); the container is the same\n"
    "           whatever N\n"
    "  unpack   decode a container\n"
    "  info     show a container's header, whether it is well-formed and the\n"
    "           CRC-32 and size of its decoded contents; or a patch's header; or\n"
    "           a patch set's versions and the bytes it carries for them\n"
    "  checksum record the CRC-32 and size each named container decodes to, as\n"
    "           the updater checks them (one line per name)\n"
    "  diff     make the patch that rebuilds NEW from OLD, on N threads (default:\n"
    "           one per core); the patch is the same whatever N; with --from,\n"
    "           the patch set that rebuilds NEW from each OLD given, carrying\n"
    "           the new content they lack once\n"
    "  patch    rebuild the new file from OLD and PATCH (or from the one of a\n"
    "           SET's versions that OLD is), checking OLD's and the result's\n"
    "           digests, decoding its segments on N threads (default: one per\n"
    "           core, at most 3); the result is the same whatever N\n"
    "  index    record, for a patch updater, each named file's new size and\n"
    "           content digest and the patch resources (patches or sets) that\n"
    "           make it (one line per name); each must make that file\n";

constexpr const char* kNotAPatch =
    "not a patch, or a damaged patch (its header or its digest is out of form)";

// Decodes `container` into `sink`; false when the container is damaged.
bool TryDecode(std::span<const std::uint8_t> container, updater::ByteSink& sink) {
  try {
    updater::DecodePayload(container, sink);
  } catch (const updater::EReadError&) {
    return false;
  }
  return true;
}

std::string DamageDescription(std::span<const std::uint8_t> container) {
  return container.size() < updater::kHeaderSize
             ? "not a container: shorter than its 16-byte header"
             : "damaged container: the token stream does not decode";
}

int RunPack(const CommandLine& command) {
  const InputFile inputFile(command.input);
  const std::span<const std::uint8_t> input = inputFile.Bytes();
  std::vector<std::uint8_t> container;
  try {
    container = Pack(input, {.level = command.level, .threads = command.threads});
  } catch (const std::length_error& error) {
    throw CliError(command.input, std::string("too large: ") + error.what());
  }
  // Never hand out a container that does not give the input back. It is
  // compared block by block as it decodes, so no decoded copy is held.
  updater::ComparingSink check(input);
  if (!TryDecode(container, check) || !check.Matched()) {
    throw CliError(command.input,
                   "internal error: the packed container does not decode to the input");
  }
  WriteFileAtomically(command.output, container);
  return 0;
}

// Writes the decoded bytes as they come; the output appears when complete.
int RunUnpack(const CommandLine& command) {
  const InputFile file(command.input);
  const std::span<const std::uint8_t> container = file.Bytes();
  OutputFile output(command.output);
  if (!TryDecode(container, output)) throw CliError(command.input, DamageDescription(container));
  output.Commit();
  return 0;
}

// A patch's header, checked for form.
int ShowPatchInfo(const std::string& path, std::span<const std::uint8_t> patch) {
  updater::PatchHeader header;
  try {
    header = updater::ReadPatchHeader(patch);
  } catch (const updater::EReadError&) {
    throw CliError(path,
                   "damaged patch: its header, its streams' sizes or its digest are out of form");
  }
  std::printf("patch:          %s\n", path.c_str());
  std::printf("old size:       %llu bytes\n", static_cast<unsigned long long>(header.oldSize));
  std::printf("old digest:     %s\n", updater::FormatContentDigest(header.oldDigest).c_str());
  std::printf("new size:       %llu bytes\n", static_cast<unsigned long long>(header.newSize));
  std::printf("new digest:     %s\n", updater::FormatContentDigest(header.newDigest).c_str());
  std::printf("coded stream:   %llu bytes\n", static_cast<unsigned long long>(header.codedSize));
  std::printf("stored stream:  %llu bytes\n", static_cast<unsigned long long>(header.storedSize));
  return 0;
}

// A patch's header, or CliError naming `path` when it is not a patch.
updater::PatchHeader ReadHeader(const std::string& path, std::span<const std::uint8_t> bytes) {
  try {
    return updater::ReadPatchHeader(bytes);
  } catch (const updater::EReadError&) {
    throw CliError(path, kNotAPatch);
  }
}

constexpr const char* kNotASet =
    "damaged patch set: its table, a patch in it or their sizes are out of form";

updater::PatchSet ReadSet(const std::string& path, std::span<const std::uint8_t> bytes) {
  try {
    return updater::ReadPatchSet(bytes);
  } catch (const updater::EReadError&) {
    throw CliError(path, kNotASet);
  }
}

// A set's versions and what it carries for them: one line for the shared
// content, then one for each version (its old file and its own patch, and
// whether that needs no shared content).
int ShowSetInfo(const std::string& path, std::span<const std::uint8_t> bytes) {
  const updater::PatchSet set = ReadSet(path, bytes);
  std::printf("patch set:      %s\n", path.c_str());
  std::printf("new size:       %llu bytes\n", static_cast<unsigned long long>(set.newSize));
  std::printf("new digest:     %s\n", updater::FormatContentDigest(set.newDigest).c_str());
  std::printf("shared content: %llu bytes, in a patch of %zu bytes\n",
              static_cast<unsigned long long>(set.sharedSize), set.sharedPatch.size());
  for (const updater::SetVersion& version : set.versions) {
    std::printf("version:        %llu bytes %s, %sits patch %zu bytes\n",
                static_cast<unsigned long long>(version.oldSize),
                updater::FormatContentDigest(version.oldDigest).c_str(),
                version.usesShared ? "" : "from its old file alone, ", version.patch.size());
  }
  return 0;
}

bool LooksLikePatch(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= std::size(updater::kPatchSignature) &&
         std::equal(std::begin(updater::kPatchSignature), std::end(updater::kPatchSignature),
                    bytes.begin());
}

int RunInfo(const CommandLine& command) {
  const InputFile file(command.input);
  const std::span<const std::uint8_t> container = file.Bytes();
  if (LooksLikePatch(container)) return ShowPatchInfo(command.input, container);
  if (updater::LooksLikePatchSet(container)) return ShowSetInfo(command.input, container);
  if (container.size() < updater::kHeaderSize) {
    throw CliError(command.input, DamageDescription(container));
  }
  const updater::ContainerHeader header = updater::ParseHeader(container.data());
  const bool signatureOk =
      std::equal(std::begin(updater::kSignature), std::end(updater::kSignature), container.begin());
  const std::uint32_t reserved = updater::LoadLE32(container.data() + updater::kReservedOffset);
  std::printf("container:      %s\n", command.input.c_str());
  std::printf("signature:      %02X %02X %02X %02X%s\n", container[0], container[1], container[2],
              container[3], signatureOk ? "" : " (not \"YB\" 83 03; not checked by the decoder)");
  std::printf("packed size:    %u bytes\n", header.packedSize);
  std::printf("unpacked size:  %u bytes\n", header.unpackedSize);
  std::printf("reserved:       %u\n", reserved);
  const std::uint64_t available = container.size() - updater::kHeaderSize;
  if (available > header.packedSize) {
    std::printf("trailing bytes: %llu (ignored)\n",
                static_cast<unsigned long long>(available - header.packedSize));
  }
  updater::ChecksumSink checksum;
  if (!TryDecode(container, checksum)) {
    std::printf("well-formed:    no (the token stream does not decode to the unpacked size)\n");
    return 1;
  }
  std::printf("well-formed:    yes\n");
  std::printf("crc32:          %08X (of the decoded contents)\n", checksum.Checksum().crc32);
  return 0;
}

int RunChecksum(const CommandLine& command) {
  updater::PayloadChecksums checksums;
  for (const NamedInput& input : command.namedInputs) {
    const InputFile file(input.path);
    const std::span<const std::uint8_t> container = file.Bytes();
    updater::ChecksumSink checksum;
    if (!TryDecode(container, checksum)) throw CliError(input.path, DamageDescription(container));
    checksums.emplace_back(input.name, checksum.Checksum());
  }
  const std::string text = updater::FormatPayloadChecksums(checksums);
  WriteFileAtomically(command.output,
                      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return 0;
}

// Whether `patch` rebuilds `newFile` from `old`, as the decoder applies it.
bool Rebuilds(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> old,
              std::span<const std::uint8_t> newFile, unsigned threads) {
  updater::MemoryReader oldReader(old);
  updater::ComparingSink check(newFile);
  try {
    updater::ApplyPatch(patch, oldReader, check, {.threads = threads});
  } catch (const updater::EReadError&) {
  }
  return check.Matched();
}

// Never hands out a patch or set that does not give the new file back.
[[noreturn]] void NotRebuilt(const std::string& newPath, const char* what) {
  throw CliError(newPath,
                 std::string("internal error: the ") + what + " does not rebuild the new file");
}

int RunDiff(const CommandLine& command) {
  const InputFile oldFile(command.input);
  const InputFile newFile(command.second);
  const std::vector<std::uint8_t> patch =
      MakePatch(oldFile.Bytes(), newFile.Bytes(), {.threads = command.threads});
  if (!Rebuilds(patch, oldFile.Bytes(), newFile.Bytes(), command.threads)) {
    NotRebuilt(command.second, "patch");
  }
  WriteFileAtomically(command.output, patch);
  return 0;
}

// Each old file is checked to be rebuilt by the set as the decoder reads
// it: from the shared content, decoded, and its version's own patch.
int RunDiffSet(const CommandLine& command) {
  if (command.from.size() > updater::kMostSetVersions) {
    throw CliError(command.second, "a patch set serves at most " +
                                       std::to_string(updater::kMostSetVersions) + " old versions");
  }
  std::deque<InputFile> oldFiles;
  std::vector<std::span<const std::uint8_t>> olds;
  for (const std::string& path : command.from)
    olds.push_back(oldFiles.emplace_back(path).Bytes());
  const InputFile newFile(command.second);
  const std::vector<std::uint8_t> bytes =
      MakePatchSet(olds, newFile.Bytes(), {.threads = command.threads});
  try {
    const updater::PatchSet set = updater::ReadPatchSet(bytes);
    for (const std::span<const std::uint8_t> old : olds) {
      const updater::SetVersion* version =
          updater::FindSetVersion(set, old.size(), updater::DigestOf(old));
      if (version == nullptr) NotRebuilt(command.second, "patch set");
      updater::MemoryReader oldReader(old);
      updater::VectorSink shared;
      updater::ComparingSink check(newFile.Bytes());
      updater::ApplySetVersion(set, *version, oldReader, shared, check,
                               {.threads = command.threads});
      if (!check.Matched()) NotRebuilt(command.second, "patch set");
    }
  } catch (const updater::EReadError&) {
    NotRebuilt(command.second, "patch set");
  }
  WriteFileAtomically(command.output, bytes);
  return 0;
}

// Rebuilds the new file with `apply` while the old file's digest is checked
// on a thread of its own (unless it was taken already: `expected` none);
// the output appears only when the digest is `expected` and `apply`
// succeeded.
void ApplyCheckingOld(const CommandLine& command,
                      const std::optional<updater::ContentDigest>& expected,
                      const std::function<void(FileReader& old, OutputFile& output)>& apply) {
  FileReader applyReader(command.input);
  FileReader digestReader(command.input);
  std::optional<updater::ContentDigest> oldDigest;
  std::exception_ptr digestFailure;
  const auto digestOld = [&] {
    if (!expected) return;
    try {
      oldDigest = updater::DigestOldFile(digestReader);
    } catch (...) {
      digestFailure = std::current_exception();
    }
  };
  OutputFile output(command.output);
  bool applied = true;
  {
#if YBPACK_THREADS
    std::jthread digestThread(digestOld);
#else
    digestOld();
#endif
    try {
      apply(applyReader, output);
    } catch (const updater::EReadError&) {
      applied = false;
    }
  }
  if (digestFailure) std::rethrow_exception(digestFailure);
  if (expected && oldDigest != expected) {
    throw CliError(command.input, "not the file this patch applies to (its digest differs)");
  }
  if (!applied) {
    throw CliError(command.second, "damaged patch: it does not rebuild the new file");
  }
  output.Commit();
}

std::uint64_t FileSize(const std::string& path) {
  return FileReader(path).Size();
}

void ApplySingle(const CommandLine& command, std::span<const std::uint8_t> patch) {
  const updater::PatchHeader header = ReadHeader(command.second, patch);
  const std::uint64_t size = FileSize(command.input);
  if (size != header.oldSize) {
    throw CliError(command.input, "not the file this patch applies to (" + std::to_string(size) +
                                      " bytes, the patch wants " + std::to_string(header.oldSize) +
                                      ")");
  }
  ApplyCheckingOld(command, header.oldDigest, [&](FileReader& old, OutputFile& output) {
    updater::ApplyPatch(patch, old, output, {.threads = command.threads});
  });
}

// The version is told by the old file's size, and by its digest where the
// set has two versions of that size; the shared content is decoded into an
// unnamed file beside the output.
void ApplyFromSet(const CommandLine& command, std::span<const std::uint8_t> bytes) {
  const updater::PatchSet set = ReadSet(command.second, bytes);
  const std::uint64_t size = FileSize(command.input);
  std::vector<const updater::SetVersion*> ofSize;
  for (const updater::SetVersion& version : set.versions) {
    if (version.oldSize == size) ofSize.push_back(&version);
  }
  // Told by its size, its digest is checked as it is applied; told by its
  // digest, it is checked already.
  const updater::SetVersion* version = ofSize.size() == 1 ? ofSize[0] : nullptr;
  std::optional<updater::ContentDigest> toCheck;
  if (version != nullptr) {
    toCheck = version->oldDigest;
  } else if (!ofSize.empty()) {
    FileReader old(command.input);
    version = updater::FindSetVersion(set, size, updater::DigestOldFile(old));
  }
  if (version == nullptr) {
    throw CliError(command.input, "not a version this patch set applies to (" +
                                      std::to_string(size) + " bytes" +
                                      (ofSize.empty() ? "" : ", its digest differs") + ")");
  }
  ApplyCheckingOld(command, toCheck, [&](FileReader& old, OutputFile& output) {
    OutputFile shared(command.output + ".shared");
    updater::ApplySetVersion(set, *version, old, shared, output, {.threads = command.threads});
  });
}

int RunPatch(const CommandLine& command) {
  const InputFile patchFile(command.second);
  const std::span<const std::uint8_t> patch = patchFile.Bytes();
  if (updater::LooksLikePatchSet(patch)) {
    ApplyFromSet(command, patch);
  } else {
    ApplySingle(command, patch);
  }
  return 0;
}

// The new file's size and digest that a patch or a set makes.
std::pair<std::uint64_t, updater::ContentDigest> MadeBy(const std::string& path,
                                                        std::span<const std::uint8_t> bytes) {
  if (updater::LooksLikePatchSet(bytes)) {
    const updater::PatchSet set = ReadSet(path, bytes);
    return {set.newSize, set.newDigest};
  }
  const updater::PatchHeader header = ReadHeader(path, bytes);
  return {header.newSize, header.newDigest};
}

int RunIndex(const CommandLine& command) {
  updater::PatchIndex index;
  for (const IndexedFile& indexed : command.indexedFiles) {
    updater::PatchedFile& file = index.emplace_back();
    file.resourceName = indexed.name;
    {
      FileReader newFile(indexed.newPath);
      file.newSize = newFile.Size();
      file.newDigest = updater::DigestOldFile(newFile);
    }
    for (const NamedInput& patch : indexed.patches) {
      const InputFile patchFile(patch.path);
      if (MadeBy(patch.path, patchFile.Bytes()) != std::pair(file.newSize, file.newDigest)) {
        throw CliError(patch.path, "does not make " + indexed.newPath);
      }
      file.patches.push_back(patch.name);
    }
  }
  const std::string text = updater::FormatPatchIndex(index);
  WriteFileAtomically(command.output,
                      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return 0;
}

}  // namespace
}  // namespace ybpack

int main(int argc, char** argv) {
  using namespace ybpack;
  std::optional<CommandLine> command;
  try {
    command = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "ybpack: %s\n%s", error.what(), kUsage);
    return 2;
  }
  if (command->verb == Verb::Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    switch (command->verb) {
      case Verb::Pack:
        return RunPack(*command);
      case Verb::Unpack:
        return RunUnpack(*command);
      case Verb::Info:
        return RunInfo(*command);
      case Verb::Checksum:
        return RunChecksum(*command);
      case Verb::Diff:
        return command->from.empty() ? RunDiff(*command) : RunDiffSet(*command);
      case Verb::Patch:
        return RunPatch(*command);
      case Verb::Index:
        return RunIndex(*command);
      case Verb::Help:
        break;
    }
  } catch (const CliError& error) {
    std::fprintf(stderr, "ybpack: %s: %s\n", error.file.c_str(), error.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "ybpack: out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ybpack: %s\n", error.what());
  }
  return 1;
}
