// The file transaction of an update: a game file's new version is written
// into a temporary file beside it, and only a complete and flushed file
// replaces the game file, by a rename on the same volume. The replaced file
// is kept as a backup until the caller says the update as a whole has
// succeeded, so that it can be put back. What goes into the file, and its
// checks, are the writer's (staged_contents.h).
//
// The updater may run elevated from a folder others can write to, so it
// never writes through a file or link that someone else placed: the
// temporary, shared-content and backup files are only ever created new.
//
// Every step that another program's brief hold on a file can refuse (a
// virus scanner opening the new file, say) waits for the hold to end, within
// the time the update's HoldPatience allows (hold_patience.h); a hold
// that lasts longer fails the step as a refusal would.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "byte_sink.h"
#include "file_sink.h"
#include "hold_patience.h"
#include "old_game_file.h"
#include "system_path.h"
#include "unique_handle.h"

namespace updater {

// Writes the new contents of a file to `sink`, and checks them: raises
// EReadError when they are not what the updater recorded.
using WriteContents = std::function<void(ReadBackSink& sink)>;

class StagedPayload {
 public:
  // Writes a new "<target>.~update" beside the target with `write` and
  // flushes it (EWriteError, and whatever `write` raises; EFCreateError
  // naming the target when that name is taken or the folder is missing).
  // Whether the target can be replaced is for the caller to check first
  // (OldGameFile), and for Commit to check again. On failure nothing is
  // left behind and the target is untouched. Every later step waits for
  // holds within `patience`, which must outlive the result.
  static StagedPayload Stage(std::wstring targetPath, win::HoldPatience& patience,
                             const WriteContents& write);

  StagedPayload(StagedPayload&& other) noexcept;
  StagedPayload& operator=(StagedPayload&&) = delete;
  ~StagedPayload();

  // Keeps the target open as the update found it until Commit, so that no
  // other program's hold on it can begin meanwhile.
  void HoldTargetUntilCommit(win::OldGameFile target) { heldTarget_ = std::move(target); }

  // Checks the target again (CheckReplaceable: it may have been made
  // read-only meanwhile), lets go of it, then replaces it with the staged
  // file in one rename, keeping the previous target as a new
  // "<target>.~backup".
  // EFCreateError naming the target when that is refused (EWriteError when
  // the disk has no room for a backup that must be a copy); the target is
  // then as it was.
  void Commit();
  // After Commit: puts the previous target back (or removes a target that
  // did not exist before). Returns whether it could. When not, the target
  // stays the new file, and its previous version stays under the backup
  // name, for the next update to complete.
  [[nodiscard]] bool Rollback() noexcept;
  // After Commit: drops the backup; the update stands.
  void Finish() noexcept;

  // As the player's folder spells it.
  const std::wstring& Target() const { return target_.Shown(); }

 private:
  enum class State { Staged, Committed, Done };
  StagedPayload(std::wstring targetPath, win::HoldPatience& patience);

  win::HoldPatience* patience_;
  win::FilePath target_;
  win::FilePath staged_;
  win::FilePath backup_;
  std::optional<win::OldGameFile> heldTarget_;
  State state_ = State::Staged;
  bool hadOriginal_ = false;
};

// The file that a patch set's shared content is decoded into while a
// target's new version is staged from the set, and read back from as the
// version's patch copies it: "<target>.~shared", beside the target. It is
// created new, as the staged file is (never through a file or link someone
// placed there), and the system deletes it when it is closed
// (FILE_FLAG_DELETE_ON_CLOSE), also when the updater is killed; one that
// an interrupted run left all the same (the system stopped) is a leftover.
class SharedContentFile {
 public:
  // EFCreateError naming the target when the name is taken or the folder
  // is missing. `patience` must outlive it.
  SharedContentFile(const std::wstring& targetPath, win::HoldPatience& patience);
  SharedContentFile(const SharedContentFile&) = delete;
  SharedContentFile& operator=(const SharedContentFile&) = delete;
  // Closes it, and waits, within the patience, until its name is gone:
  // another program (a virus scanner) may hold it open for a moment, and
  // the update leaves nothing behind.
  ~SharedContentFile();

  // Written from its start, read back as written (EWriteError, EReadError).
  ReadBackSink& Sink() { return sink_; }

 private:
  win::HoldPatience& patience_;
  win::FilePath path_;
  win::UniqueFile file_;
  win::FileSink sink_;
};

// Names of the files an update keeps beside a target while it runs.
std::wstring StagedFileName(const std::wstring& targetPath);
std::wstring BackupFileName(const std::wstring& targetPath);
std::wstring SharedFileName(const std::wstring& targetPath);

// Removes the staged, backup and shared-content files that an interrupted
// update left beside `targetPath`. Only those names are touched (a link
// there is removed, not what it points to). EFCreateError naming the target
// when one of them cannot be removed.
void RemoveLeftovers(const std::wstring& targetPath, win::HoldPatience& patience);

}  // namespace updater
