// The trace: events of the tasks, the semaphores and the collector, kept in memory, written as
// JSON.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>

#include "stats.h"

// While a trace runs, events go to a fixed-size buffer in memory (never to
// a file between two switches); when it is full the oldest event goes. The
// file is written when the trace stops, or at exit, in the Trace Event
// Format that the Perfetto UI and chrome://tracing open: a track per task
// slot with a slice for each time it ran, instants for Wait and Signal, a
// track "collector" with a slice per collector step (its visits and
// releases as arguments; emergency passes named apart), and the counters
// "heap free" and "instances". "otherData" says how many events were dropped.
inline constexpr std::size_t traceDefaultEvents = std::size_t{1} << 16;

// Tracks 0 to traceSlotTracks - 1 are the kernel's slots, each named in the
// trace: room for the most slots a kernel can have.
inline constexpr int traceSlotTracks = 4096;

// The track of the collector's slices, past every slot's; tasks' tracks are
// their slot numbers.
inline constexpr int traceCollectorTrack = traceSlotTracks;

// Starts a trace to be written to `path` (kept as given), with room for
// `events` events (at least 1), writes it there at once as an empty trace
// and arranges the writing at exit. False when a trace already runs, the
// buffer could not be had (a count too large for any memory, up to
// SIZE_MAX, among them) or the file could not be written (a FIFO that
// nobody reads among them: it is not waited for). The buffer is not taken
// from the heap's budget: a traced run shows the same free figure.
bool traceStart(const char* path, std::size_t events = traceDefaultEvents);

// Ends the trace and writes its file. False when no trace ran or the file
// could not be written.
bool traceStop();

// Why the latest traceStart or traceStop answered false, for a person:
// the system's cause for a file that could not be written ("No such file
// or directory", "File too large", "no process reads the FIFO" ...), or
// what else stood in the way. Empty before any failure.
const char* traceFailure();

// Set while a trace runs; every hook tests it once.
extern bool pTraceOn;

// The count of registered instances that the counter "instances" shows: the
// collector hands the trace where it keeps it as it makes its ring (until
// then the counter shows 0, as nothing is registered).
void traceCountFrom(const std::int16_t* registered);

// Out of line, for the hooks below.
void pTraceSwitch(int slot);
void pTraceSema(bool signal, bool switches);
std::uint64_t pTraceNow();
void pTraceStep(std::uint64_t begin, std::uint64_t visits, std::uint64_t releases, bool emergency);

// The scheduler's hook, as the task of `slot` is switched in.
inline void traceSwitch(int slot) {
  if constexpr (POLY_HOOKS)
    if (pTraceOn) [[unlikely]]
      pTraceSwitch(slot);
}

// The semaphore's hooks: a Wait that blocks or not, a Signal that wakes a
// waiting task or not.
inline void traceWait(bool blocks) {
  if constexpr (POLY_HOOKS)
    if (pTraceOn) [[unlikely]]
      pTraceSema(false, blocks);
}
inline void traceSignal(bool wakes) {
  if constexpr (POLY_HOOKS)
    if (pTraceOn) [[unlikely]]
      pTraceSema(true, wakes);
}

// The collector's hook: one object for the length of a pass counts it and,
// while tracing, times it and records its visits and releases.
class pStepWatch {
 public:
  explicit pStepWatch(bool emergency) : emergency_(emergency), traced_(pTraceOn) {
    if constexpr (POLY_HOOKS) {
      ++pCollectCounts.steps;
      if (emergency_ || traced_) [[unlikely]]
        note();
    }
  }
  ~pStepWatch() {
    if constexpr (POLY_HOOKS)
      if (emergency_ || traced_) [[unlikely]]
        done();
  }
  pStepWatch(const pStepWatch&) = delete;
  pStepWatch& operator=(const pStepWatch&) = delete;

 private:
  void note() {
    visits_ = pCollectCounts.visits;
    releases_ = pCollectCounts.releases;
    if (traced_) begin_ = pTraceNow();
  }
  void done() {
    std::uint64_t released = pCollectCounts.releases - releases_;
    if (emergency_) {
      ++pCollectCounts.emergencyPasses;
      pCollectCounts.emergencyReleases += released;
    }
    if (traced_) pTraceStep(begin_, pCollectCounts.visits - visits_, released, emergency_);
  }

  bool emergency_;
  bool traced_;  // tracing when the pass began
  std::uint64_t visits_ = 0;
  std::uint64_t releases_ = 0;
  std::uint64_t begin_ = 0;
};

#pragma GCC visibility pop
