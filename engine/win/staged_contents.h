// What goes into a game file's staged file, and its checks: the new
// version's container decoded and checked against its CRC-32, or the patch
// applied to the open old file (the decoder checks the result against the
// new version's digest, as the patch records it and the index agrees); for
// a version of a patch set, the set's shared content decoded first.
// Where the old file's version was told by its size alone, its digest is
// taken on a second thread beside the rebuild, and must confirm that
// version before the staged file may stand.
#pragma once

#include <cstdint>

#include "byte_sink.h"
#include "hold_patience.h"
#include "update_plan.h"
#include "update_progress.h"

namespace updater {

// Raised by WriteNewVersion when the old file turns out, by its digest, not
// to be of the version its patch is from: what was staged is to be dropped,
// and the file taken as one of no known version.
struct OldFileOfAnotherVersion {
  std::uint64_t written;  // the bytes staged in vain
};

// Writes the new version of the file `plan` says how to write (Whole or
// Patch) to `sink`, telling `progress` of each block written (the shared
// content's too, for a version of a set) and of the old file's bytes read
// for its digest. A set's shared content goes to a SharedContentFile beside
// the target, which waits for holds on it within `patience`. EReadError
// when what was written is not the new version (a damaged updater),
// OldFileOfAnotherVersion, EFCreateError when the shared content's file
// cannot be made, and the sinks' failures.
void WriteNewVersion(FilePlan& plan, ReadBackSink& sink, ProgressMeter& progress,
                     win::HoldPatience& patience);

// The threads a patch is decoded on: the processors the process may use,
// at most 4 (each holds its own working memory).
unsigned DecodingThreads();

}  // namespace updater
