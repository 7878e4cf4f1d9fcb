#include "staged_contents.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>

#include "container_decoder.h"
#include "errors.h"
#include "patch_decoder.h"
#include "patch_set.h"
#include "payload_checksum.h"
#include "staged_payload.h"
#include "worker_thread.h"

namespace updater {

namespace {

constexpr unsigned kMostDecodingThreads = 4;

// Passes each block on, then counts it.
class CountingSink final : public ReadBackSink {
 public:
  CountingSink(ReadBackSink& inner, ProgressMeter& progress) : inner_(inner), progress_(progress) {}

  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
    inner_.ReadBack(offset, buffer, count);
  }
  std::uint64_t Written() const { return written_; }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    inner_.WriteBuffer(buffer, count);
    written_ += count;
    progress_.Advance(count);
  }

 private:
  ReadBackSink& inner_;
  ProgressMeter& progress_;
  std::uint64_t written_ = 0;
};

void DecodeWhole(const FilePlan& plan, ByteSink& sink) {
  ChecksumSink checksum(sink);
  DecodePayload(plan.container, checksum);
  // A damaged updater must not install a damaged game file.
  if (checksum.Checksum() != plan.wholeChecksum) throw EReadError();
}

// The old file's digest, taken on a thread of its own while the file is
// rebuilt from it; its bytes are counted as they are read. Stop ends it
// early, when its result no longer matters.
class DigestBeside {
 public:
  DigestBeside(RandomAccessReader& old, ProgressMeter& progress)
      : old_(old), progress_(progress), thread_([this] { Run(); }) {}

  // Waits for the digest; raises what taking it raised.
  ContentDigest Result() {
    thread_.Join();
    if (failure_) std::rethrow_exception(failure_);
    return digest_;
  }
  void Stop() noexcept {
    stopped_ = true;
    thread_.Join();
  }

 private:
  struct Stopped {};

  void Run() noexcept {
    try {
      std::uint64_t told = 0;
      digest_ = DigestOldFile(old_, [&](std::uint64_t done) {
        if (stopped_) throw Stopped();
        progress_.AdvanceBeside(done - told);
        told = done;
      });
    } catch (const Stopped&) {
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  RandomAccessReader& old_;
  ProgressMeter& progress_;
  std::atomic<bool> stopped_{false};
  ContentDigest digest_;
  std::exception_ptr failure_;
  win::WorkerThread thread_;  // last: it starts once the rest is set
};

// The plan's patch applied to the open old file: for a set version that
// uses the shared content, that decoded first, into a file of its own
// beside the target, counted as it is written.
class PatchApplication {
 public:
  PatchApplication(FilePlan& plan, CountingSink& output, ProgressMeter& progress,
                   win::HoldPatience& patience)
      : plan_(plan), output_(output) {
    if (plan.SharedSize() == 0) return;
    sharedFile_.emplace(plan.target, patience);
    shared_.emplace(sharedFile_->Sink(), progress);
  }

  void Run() {
    const ApplyOptions options{.threads = DecodingThreads()};
    if (shared_) {
      ApplySetVersion(*plan_.set, *plan_.setVersion, *plan_.old, *shared_, output_, options);
    } else {
      ApplyPatch(plan_.patch, *plan_.old, output_, options);
    }
  }
  // The shared content the progress counted that is not decoded (yet).
  std::uint64_t SharedLeft() const {
    return plan_.SharedSize() - (shared_ ? shared_->Written() : 0);
  }

 private:
  FilePlan& plan_;
  CountingSink& output_;
  std::optional<SharedContentFile> sharedFile_;
  std::optional<CountingSink> shared_;  // after the file: gone before it
};

void ApplyPatchConfirmingTheOldFile(FilePlan& plan, PatchApplication& application,
                                    CountingSink& sink, ProgressMeter& progress) {
  DigestBeside digest(*plan.old, progress);
  const auto confirm = [&] {
    if (digest.Result() != *plan.oldDigestToConfirm) {
      // The file is staged again, whole: no shared content is left to decode.
      if (const std::uint64_t left = application.SharedLeft()) progress.Advance(left);
      throw OldFileOfAnotherVersion{sink.Written()};
    }
    progress.Advance(0);  // the digest's last pieces, read after the last block was written
  };
  try {
    application.Run();
  } catch (const EReadError&) {
    // An old file of another version makes a result the patch refuses:
    // then that, not a damaged patch, is what went wrong.
    confirm();
    throw;
  } catch (...) {
    digest.Stop();
    throw;
  }
  confirm();
}

}  // namespace

void WriteNewVersion(FilePlan& plan, ReadBackSink& sink, ProgressMeter& progress,
                     win::HoldPatience& patience) {
  CountingSink counted(sink, progress);
  if (plan.source == FilePlan::Source::Whole) {
    DecodeWhole(plan, counted);
    return;
  }
  PatchApplication application(plan, counted, progress, patience);
  if (plan.oldDigestToConfirm) {
    ApplyPatchConfirmingTheOldFile(plan, application, counted, progress);
  } else {
    application.Run();
  }
}

unsigned DecodingThreads() {
  return std::min(win::UsableProcessors(), kMostDecodingThreads);
}

}  // namespace updater
