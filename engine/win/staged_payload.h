// Turning a payload into a game file without ever leaving the file
// half-written: the payload is decoded into a temporary file beside the
// target, and only a complete, flushed and checked file replaces the target,
// by a rename on the same volume. The replaced file is kept as a backup until
// the caller says the update as a whole has succeeded, so that it can be put
// back.
//
// The updater may run elevated from a folder others can write to, so it
// never writes through a file or link that someone else placed: the
// temporary and backup files are only ever created new.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "payload_digest.h"

namespace updater {

// Told the size of each block written to a staged file, once it is written.
using BlockWritten = std::function<void(std::size_t bytes)>;

class StagedPayload {
 public:
  // Checks that the target can be replaced (EFCreateError naming the target:
  // folder missing, access denied, read-only, hidden or system file, file
  // held open by another program), then decodes `container` into a new
  // "<target>.~update" and flushes it (EReadError, EWriteError,
  // EOutOfMemory; EFCreateError naming the target when that name is taken).
  // `onBlockWritten`, when given, is told of each block as it is written.
  // The decoded bytes must match `expected` (else EReadError). On failure
  // nothing is left behind and the target is untouched.
  static StagedPayload Stage(std::span<const std::uint8_t> container, const PayloadDigest& expected,
                             std::wstring targetPath, const BlockWritten& onBlockWritten = {});

  StagedPayload(StagedPayload&& other) noexcept;
  StagedPayload& operator=(StagedPayload&&) = delete;
  ~StagedPayload();

  // Replaces the target with the staged file in one rename, keeping the
  // previous target as a new "<target>.~backup". EFCreateError naming the
  // target when that is refused; the target is then as it was.
  void Commit();
  // After Commit: puts the previous target back (or removes a target that
  // did not exist before).
  void Rollback() noexcept;
  // After Commit: drops the backup; the update stands.
  void Finish() noexcept;

 private:
  enum class State { Staged, Committed, Done };
  explicit StagedPayload(std::wstring targetPath);

  std::wstring target_;
  std::wstring staged_;
  std::wstring backup_;
  State state_ = State::Staged;
  bool hadOriginal_ = false;
};

// Names of the files an update keeps beside a target while it runs.
std::wstring StagedFileName(const std::wstring& targetPath);
std::wstring BackupFileName(const std::wstring& targetPath);

// Removes the staged and backup files that an interrupted update left beside
// `targetPath`. Only those two names are touched (a link there is removed,
// not what it points to).
void RemoveLeftovers(const std::wstring& targetPath);

}  // namespace updater
