#include "update_sequence.h"

#include <utility>
#include <vector>

#include "errors.h"
#include "fault_points.h"
#include "free_space.h"
#include "staged_contents.h"
#include "text.h"
#include "update_plan.h"

namespace updater {

namespace {

StagedPayload StageFile(FilePlan& plan, win::HoldPatience& patience, ProgressMeter& progress) {
  return StagedPayload::Stage(plan.target, patience, [&](ReadBackSink& sink) {
    WriteNewVersion(plan, sink, progress, patience);
  });
}

// Stages every file not new already, in table order, each keeping its old
// file open until it is replaced. A file found of another version than its
// size told is staged anew as one of no known version.
std::vector<StagedPayload> StageAll(const CarriedPayloads& carried, std::vector<FilePlan>& plans,
                                    win::HoldPatience& patience, ProgressMeter& progress) {
  std::vector<StagedPayload> staged;
  staged.reserve(plans.size());
  for (FilePlan& plan : plans) {
    if (plan.source == FilePlan::Source::Untouched) {
      progress.Advance(plan.newSize);
      continue;
    }
    try {
      staged.push_back(StageFile(plan, patience, progress));
    } catch (const OldFileOfAnotherVersion& found) {
      carried.PlanWhole(plan);
      progress.Grow(found.written);
      // The staged file dropped may keep its name while a scanner holds it.
      RemoveLeftovers(plan.target, patience);
      staged.push_back(StageFile(plan, patience, progress));
    }
    if (plan.old) {
      staged.back().HoldTargetUntilCommit(std::move(*plan.old));
      plan.old.reset();
    }
  }
  return staged;
}

}  // namespace

void UpdateGameFiles(const std::wstring& installDir, HMODULE module,
                     const UpdateProgress& progress) {
  const CarriedPayloads carried(module);
  win::HoldPatience patience;
  ProgressMeter meter(progress);
  std::vector<FilePlan> plans = PlanUpdate(carried, installDir, patience, meter);
  RequireRoom(installDir, RoomToStage(plans));
  std::vector<StagedPayload> staged = StageAll(carried, plans, patience, meter);
  FaultInjectedAt(FaultPoint::ReplacingGameFiles);  // a test build may stop here a while
  CommitAll(staged);
}

void CommitAll(std::span<StagedPayload> staged) {
  std::size_t committed = 0;
  try {
    for (; committed < staged.size(); ++committed)
      staged[committed].Commit();
  } catch (...) {
    // Undone in reverse order; a file that cannot be put back leaves the
    // game half-updated, which the player must hear of.
    const StagedPayload* stillNew = nullptr;
    while (committed > 0) {
      StagedPayload& payload = staged[--committed];
      if (!payload.Rollback()) stillNew = &payload;
    }
    if (stillNew) throw EUpdateIncomplete(win::WideToUtf8(stillNew->Target()));
    throw;
  }
  for (StagedPayload& payload : staged)
    payload.Finish();
}

}  // namespace updater
