#include "parallel_parts.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#if YBPACK_THREADS
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#endif

#if YBPACK_THREADS && defined(__linux__)
#include <sched.h>
#endif

namespace ybpack {

namespace {

void ParseOneAfterAnother(std::size_t partCount, const ParsePart& parse, const WritePart& write) {
  for (std::size_t part = 0; part < partCount; ++part)
    write(parse(part));
}

#if YBPACK_THREADS

// Worker threads that take the parts in order, and the parts they have
// parsed until the calling thread takes them (Next).
class PartPipeline {
 public:
  PartPipeline(std::size_t partCount, unsigned threads, const ParsePart& parse)
      : partCount_(partCount), window_(2 * std::size_t{threads}), slots_(window_), parse_(parse) {
    for (unsigned i = 0; i < threads; ++i)
      workers_.emplace_back([this](std::stop_token stop) { ParseParts(stop); });
  }
  PartPipeline(const PartPipeline&) = delete;
  PartPipeline& operator=(const PartPipeline&) = delete;

  // Every worker is asked to stop at once; the threads are then joined.
  ~PartPipeline() {
    for (std::jthread& worker : workers_)
      worker.request_stop();
  }

  // The next part's tokens, in order of parts, once parsed; or its parse's exception.
  TokenList Next();

 private:
  // A part's outcome: its tokens or its parse's exception, until taken.
  struct Slot {
    std::optional<TokenList> tokens;
    std::exception_ptr failure;
  };

  void ParseParts(std::stop_token stop);
  Slot& SlotOf(std::size_t part) { return slots_[part % window_]; }

  const std::size_t partCount_;
  const std::size_t window_;  // parts started but not taken, at most
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t started_ = 0;  // parts below this have been started
  std::size_t taken_ = 0;    // parts below this have been taken by Next
  bool failed_ = false;      // a parse has raised: no part is started after it
  std::vector<Slot> slots_;  // part p's in slot p % window_
  const ParsePart& parse_;
  std::vector<std::jthread> workers_;  // last: they use everything above
};

void PartPipeline::ParseParts(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto canStart = [&] {
      return started_ == partCount_ || failed_ || started_ < taken_ + window_;
    };
    changed_.wait(lock, stop, canStart);
    if (stop.stop_requested() || started_ == partCount_ || failed_) return;
    const std::size_t part = started_++;
    lock.unlock();
    Slot outcome;
    try {
      outcome.tokens.emplace(parse_(part));
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    lock.lock();
    failed_ = failed_ || outcome.failure;
    SlotOf(part) = std::move(outcome);
    changed_.notify_all();
  }
}

TokenList PartPipeline::Next() {
  std::unique_lock lock(mutex_);
  Slot& slot = SlotOf(taken_);
  changed_.wait(lock, [&] { return slot.tokens || slot.failure; });
  if (slot.failure) std::rethrow_exception(slot.failure);
  TokenList tokens = std::move(*slot.tokens);
  slot.tokens.reset();
  ++taken_;
  changed_.notify_all();
  return tokens;
}

#endif

}  // namespace

void ParsePartsInOrder(std::size_t partCount, unsigned threads, const ParsePart& parse,
                       const WritePart& write) {
#if YBPACK_THREADS
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, partCount));
  if (workers > 1) {
    PartPipeline pipeline(partCount, workers, parse);
    for (std::size_t part = 0; part < partCount; ++part)
      write(pipeline.Next());
    return;
  }
#else
  (void)threads;
#endif
  ParseOneAfterAnother(partCount, parse, write);
}

// The cores this process may run on: on Linux those of its affinity mask
// (taskset, a container's CPU set), which hardware_concurrency does not see.
unsigned HardwareThreads() {
#if YBPACK_THREADS
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
#else
  return 1;
#endif
}

}  // namespace ybpack
