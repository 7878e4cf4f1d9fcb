// Turning a payload resource into a game file without ever leaving the file
// half-written: the payload is decoded into a temporary file beside the
// target, and only a complete, flushed and checked file replaces the target,
// by a rename on the same volume. The replaced file is kept as a backup until
// the caller says the update as a whole has succeeded, so that it can be put
// back.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "byte_stream.h"
#include "decoder.h"
#include "payload_digest.h"

namespace updater {

// The decoding step of staging; tests put a failing one in its place.
using DecodeStep = std::function<void(ByteSource&, ByteSink&)>;
inline void DecodeStream(ByteSource& input, ByteSink& output) {
  DecodePayload(input, output);
}

class StagedPayload {
 public:
  // Opens the resource (EResNotFound), checks that the target can be
  // replaced (EFCreateError naming the target: folder missing, access denied,
  // read-only, hidden or system file, file held open by another program),
  // then decodes into "<target>.~update" and flushes it (EReadError,
  // EWriteError, EOutOfMemory). When `expected` is given, the decoded bytes
  // must match it (else EReadError). On failure nothing is left behind and
  // the target is untouched.
  static StagedPayload Stage(HMODULE module, const wchar_t* resourceName, std::wstring targetPath,
                             const std::optional<PayloadDigest>& expected,
                             const DecodeStep& decode);

  StagedPayload(StagedPayload&& other) noexcept;
  StagedPayload& operator=(StagedPayload&&) = delete;
  ~StagedPayload();

  // Replaces the target with the staged file in one rename, keeping the
  // previous target as "<target>.~backup". EFCreateError naming the target
  // when that is refused; the target is then as it was.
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
// `targetPath`. Only those two names are touched.
void RemoveLeftovers(const std::wstring& targetPath);

// Writes one payload resource of `module` to `targetPath` in full, or leaves
// the target as it was and raises.
void ExtractPayload(const wchar_t* resourceName, const std::wstring& targetPath,
                    HMODULE module = GetModuleHandleW(nullptr));

}  // namespace updater
