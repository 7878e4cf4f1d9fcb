#include "staged_payload.h"

#include <utility>

#include "decoder.h"
#include "errors.h"
#include "fault_points.h"
#include "file_sink.h"
#include "text.h"
#include "unique_handle.h"

namespace updater {

namespace {

using win::UniqueFile;

// Files the updater will not write over, as the game's installer or the
// player may have protected them on purpose.
constexpr DWORD kProtectedAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

[[noreturn]] void CannotCreate(const std::wstring& targetPath) {
  throw EFCreateError(win::WideToUtf8(targetPath));
}

// Refuses, as early as possible, a target that could not be replaced.
void CheckReplaceable(const std::wstring& targetPath) {
  const DWORD attributes = GetFileAttributesW(targetPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;  // a new file in an existing folder
    CannotCreate(targetPath);
  }
  if (attributes & kProtectedAttributes) CannotCreate(targetPath);
  // Another program holding the file (the running game) shows up as a refusal here.
  const UniqueFile probe(CreateFileW(targetPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe) CannotCreate(targetPath);
}

// Passes each block on to the staged file, then tells of it. A test build
// can make the update slow here, or fail as a refused write would.
class ReportingSink final : public ByteSink {
 public:
  ReportingSink(ByteSink& inner, const BlockWritten& onBlockWritten)
      : inner_(inner), onBlockWritten_(onBlockWritten) {}

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    inner_.WriteBuffer(buffer, count);
    if (FaultInjectedAt(FaultPoint::StagedBlockWritten)) throw EWriteError();
    if (onBlockWritten_) onBlockWritten_(count);
  }

 private:
  ByteSink& inner_;
  const BlockWritten& onBlockWritten_;
};

// The staged file goes to the disk before it replaces the target: a rename
// that reached the disk before the data would leave the game, after a power
// failure, with a file that holds nothing of either version. A test build
// can make the flush fail here.
void FlushAndClose(UniqueFile& file) {
  const bool flushed =
      FlushFileBuffers(file.Get()) && !FaultInjectedAt(FaultPoint::FlushingStagedFile);
  const bool closed = CloseHandle(file.Release());
  if (!flushed || !closed) throw EWriteError();
}

}  // namespace

std::wstring StagedFileName(const std::wstring& targetPath) {
  return targetPath + L".~update";
}
std::wstring BackupFileName(const std::wstring& targetPath) {
  return targetPath + L".~backup";
}

void RemoveLeftovers(const std::wstring& targetPath) {
  DeleteFileW(StagedFileName(targetPath).c_str());
  DeleteFileW(BackupFileName(targetPath).c_str());
}

StagedPayload::StagedPayload(std::wstring targetPath)
    : target_(std::move(targetPath)),
      staged_(StagedFileName(target_)),
      backup_(BackupFileName(target_)) {}

StagedPayload::StagedPayload(StagedPayload&& other) noexcept
    : target_(std::move(other.target_)),
      staged_(std::move(other.staged_)),
      backup_(std::move(other.backup_)),
      state_(std::exchange(other.state_, State::Done)),
      hadOriginal_(other.hadOriginal_) {}

StagedPayload::~StagedPayload() {
  if (state_ == State::Staged) DeleteFileW(staged_.c_str());
}

StagedPayload StagedPayload::Stage(std::span<const std::uint8_t> container,
                                   const PayloadDigest& expected, std::wstring targetPath,
                                   const BlockWritten& onBlockWritten) {
  CheckReplaceable(targetPath);

  // A new file only: a file or link already at that name (the leftovers are
  // removed before an update) was put there by someone else.
  UniqueFile created(CreateFileW(StagedFileName(targetPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!created) CannotCreate(targetPath);
  // From here on the file is ours, and removed again on failure: after its
  // handle is closed, so `file` is declared after `staged`.
  StagedPayload staged(std::move(targetPath));
  UniqueFile file = std::move(created);

  win::FileSink fileSink(file.Get());
  ReportingSink reportingSink(fileSink, onBlockWritten);
  DigestSink sink(reportingSink);
  DecodePayload(container, sink);
  FlushAndClose(file);
  // A damaged updater must not install a damaged game file.
  if (sink.Digest() != expected) throw EReadError();
  return staged;
}

void StagedPayload::Commit() {
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  hadOriginal_ = attributes != INVALID_FILE_ATTRIBUTES;
  if (hadOriginal_) {
    if (attributes & kProtectedAttributes) CannotCreate(target_);
    // The backup is a second name for the current file where the volume
    // allows it, so the target name never stops pointing at a whole file.
    // Both ways only make a new name: neither follows what another placed there.
    if (!CreateHardLinkW(backup_.c_str(), target_.c_str(), nullptr) &&
        !CopyFileW(target_.c_str(), backup_.c_str(), TRUE)) {
      CannotCreate(target_);
    }
  }
  if (!MoveFileExW(staged_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    if (hadOriginal_) DeleteFileW(backup_.c_str());
    CannotCreate(target_);
  }
  state_ = State::Committed;
}

void StagedPayload::Rollback() noexcept {
  if (state_ != State::Committed) return;
  if (hadOriginal_) {
    MoveFileExW(backup_.c_str(), target_.c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  } else {
    DeleteFileW(target_.c_str());
  }
  state_ = State::Done;
}

void StagedPayload::Finish() noexcept {
  if (state_ != State::Committed) return;
  if (hadOriginal_) DeleteFileW(backup_.c_str());
  state_ = State::Done;
}

}  // namespace updater
