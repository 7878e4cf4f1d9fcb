#include "staged_payload.h"

#include <utility>

#include "errors.h"
#include "fault_points.h"
#include "file_sink.h"
#include "old_game_file.h"
#include "text.h"
#include "unique_handle.h"

namespace updater {

namespace {

using win::FileOperation;
using win::FilePath;
using win::HoldPatience;
using win::UniqueFile;

[[noreturn]] void CannotCreate(const FilePath& target) {
  throw EFCreateError(win::WideToUtf8(target.Shown()));
}

bool IsNotThere(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsDiskFull(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Deletes a file, waiting while another program holds it. A file that is
// not there counts as deleted.
bool DeleteWhileHeld(HoldPatience& patience, const FilePath& path) {
  return patience.RetryWhileHeld(FileOperation::Delete, [&] {
    return DeleteFileW(path.System()) || IsNotThere(GetLastError());
  });
}

// Renames `from` onto `to`, replacing it, waiting while another program
// holds either.
bool ReplaceWhileHeld(HoldPatience& patience, const FilePath& from, const FilePath& to) {
  return patience.RetryWhileHeld(FileOperation::Rename, [&] {
    return MoveFileExW(from.System(), to.System(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

// A file deleted while another program holds it open, sharing deletion,
// keeps its name until that program closes it; the name cannot be made anew
// before. Waits, like for a hold, until the name is free.
bool WaitUntilNameIsFree(HoldPatience& patience, const FilePath& path) {
  return patience.RetryWhileHeld(FileOperation::Delete, [&] {
    if (GetFileAttributesW(path.System()) != INVALID_FILE_ATTRIBUTES) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    return IsNotThere(GetLastError());
  });
}

// Keeps the current target under the backup name, which must be new. Where
// the volume allows it that is a second name for the same data, so the
// target name never stops pointing at a whole file; elsewhere (FAT volumes,
// which refuse hard links) a copy. Both ways only make a new name: neither
// follows what another placed there.
void MakeBackup(HoldPatience& patience, const FilePath& target, const FilePath& backup) {
  const auto link = [&] { return CreateHardLinkW(backup.System(), target.System(), nullptr) != 0; };
  if (patience.RetryWhileHeld(FileOperation::Link, link)) return;
  const DWORD linkError = GetLastError();
  if (linkError == ERROR_ALREADY_EXISTS || win::IsHeldError(FileOperation::Link, linkError)) {
    CannotCreate(target);
  }
  const auto copy = [&] { return CopyFileW(target.System(), backup.System(), TRUE) != 0; };
  if (patience.RetryWhileHeld(FileOperation::Copy, copy)) return;
  const DWORD copyError = GetLastError();
  // A copy cut short (the disk full) leaves what it wrote; a name that was
  // there already is not the updater's to remove.
  if (copyError != ERROR_FILE_EXISTS) DeleteWhileHeld(patience, backup);
  if (IsDiskFull(copyError)) throw EWriteError();
  CannotCreate(target);
}

// The staged file, written block by block. A test build can make the
// update slow here, or fail as a refused write would.
class StagedFileSink final : public ReadBackSink {
 public:
  explicit StagedFileSink(HANDLE file) : file_(file) {}

  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
    file_.ReadBack(offset, buffer, count);
  }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    file_.WriteBuffer(buffer, count);
    if (FaultInjectedAt(FaultPoint::StagedBlockWritten)) throw EWriteError();
  }

 private:
  win::FileSink file_;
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
std::wstring SharedFileName(const std::wstring& targetPath) {
  return targetPath + L".~shared";
}

void RemoveLeftovers(const std::wstring& targetPath, HoldPatience& patience) {
  for (const FilePath& leftover :
       {FilePath(StagedFileName(targetPath)), FilePath(BackupFileName(targetPath)),
        FilePath(SharedFileName(targetPath))}) {
    if (!DeleteWhileHeld(patience, leftover) || !WaitUntilNameIsFree(patience, leftover)) {
      CannotCreate(FilePath(targetPath));
    }
  }
}

SharedContentFile::SharedContentFile(const std::wstring& targetPath, HoldPatience& patience)
    : patience_(patience),
      path_(SharedFileName(targetPath)),
      // A new file only, as for the staged file; read as well as written.
      file_(CreateFileW(path_.System(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)),
      sink_(file_.Get()) {
  if (!file_) CannotCreate(FilePath(targetPath));
}

SharedContentFile::~SharedContentFile() {
  file_.Reset();
  // A name still there past the patience goes when its holder lets go of
  // it, or the next update removes it.
  WaitUntilNameIsFree(patience_, path_);
}

StagedPayload::StagedPayload(std::wstring targetPath, HoldPatience& patience)
    : patience_(&patience),
      target_(targetPath),
      staged_(StagedFileName(targetPath)),
      backup_(BackupFileName(targetPath)) {}

StagedPayload::StagedPayload(StagedPayload&& other) noexcept
    : patience_(other.patience_),
      target_(std::move(other.target_)),
      staged_(std::move(other.staged_)),
      backup_(std::move(other.backup_)),
      heldTarget_(std::move(other.heldTarget_)),
      state_(std::exchange(other.state_, State::Done)),
      hadOriginal_(other.hadOriginal_) {}

StagedPayload::~StagedPayload() {
  if (state_ == State::Staged) DeleteWhileHeld(*patience_, staged_);
}

StagedPayload StagedPayload::Stage(std::wstring targetPath, HoldPatience& patience,
                                   const WriteContents& write) {
  StagedPayload staged(std::move(targetPath), patience);
  // A new file only: a file or link already at that name (the leftovers are
  // removed before an update) was put there by someone else, and is not
  // the updater's to remove.
  // Read as well as written: a patch may copy from what it wrote before.
  UniqueFile file(CreateFileW(staged.staged_.System(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    staged.state_ = State::Done;
    CannotCreate(staged.target_);
  }
  // From here on the file is ours, and removed again on failure: after its
  // handle is closed, so `file` is destroyed before `staged`.
  StagedFileSink sink(file.Get());
  write(sink);
  FlushAndClose(file);
  return staged;
}

void StagedPayload::Commit() {
  // Looked at again: its attributes may have changed while it was held.
  hadOriginal_ = win::CheckReplaceable(target_);
  // The backup's copy and the rename need the file let go.
  heldTarget_.reset();
  if (hadOriginal_) MakeBackup(*patience_, target_, backup_);
  if (!ReplaceWhileHeld(*patience_, staged_, target_)) {
    if (hadOriginal_) DeleteWhileHeld(*patience_, backup_);
    CannotCreate(target_);
  }
  state_ = State::Committed;
}

bool StagedPayload::Rollback() noexcept {
  if (state_ != State::Committed) return true;
  state_ = State::Done;
  // When the previous file cannot be put back, it stays under the backup
  // name, and the next update completes what this one began.
  return hadOriginal_ ? ReplaceWhileHeld(*patience_, backup_, target_)
                      : DeleteWhileHeld(*patience_, target_);
}

void StagedPayload::Finish() noexcept {
  if (state_ != State::Committed) return;
  // A backup that stays held is left under its name, which the next
  // update removes first.
  if (hadOriginal_) DeleteWhileHeld(*patience_, backup_);
  state_ = State::Done;
}

}  // namespace updater
