// The trace: its event buffer and the Trace Event Format JSON written from it.
#include "core/trace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/textfile.h"

bool pTraceOn = false;

namespace {

const std::int16_t* registeredCount = nullptr;
std::uint64_t registered() {
  return registeredCount ? static_cast<std::uint64_t>(*registeredCount) : 0;
}

enum class Kind : std::uint8_t { run, wait, signal, step, emergencyStep, counters };

// One event as recorded; turned into JSON only when the file is written.
// a and b are the event's numbers: for a wait or signal whether it blocked
// or woke a task; for a step its visits and releases; for the counters the
// heap's free bytes and the registered instances.
struct Event {
  std::uint64_t ts;   // ns since the trace began
  std::uint64_t dur;  // ns, for slices
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t step;  // a step's number since start
  std::int32_t track;
  Kind kind;
};

// Room for every slot a kernel can have, for naming tracks.
constexpr int maxTracks = traceSlotTracks;

struct Trace {
  std::string path;
  std::unique_ptr<Event[]> ring;
  std::size_t capacity = 0;
  std::size_t next = 0;  // where the next event goes
  std::size_t kept = 0;  // events in the ring, at most capacity
  std::uint64_t dropped = 0;
  std::uint64_t origin = 0;  // clockNs at the start
  int running = -1;          // the slot whose slice is open, or -1
  std::uint64_t runSince = 0;
  bool seen[maxTracks] = {};
};

Trace* trace = nullptr;

// The cause of the latest failure, for traceFailure.
const char* failure = "";

bool fail(const char* cause) {
  failure = cause;
  return false;
}

bool writeFile(const std::string& path, const std::string& text) {
  int error = 0;
  if (fileWriteAll(path.c_str(), text.data(), text.size(), &error)) return true;
  return fail(fileErrorText(error));
}

// The most events a buffer can have: no object is larger than the largest
// difference of two pointers. Asked for more, a new-expression would throw
// rather than answer null.
constexpr std::size_t maxEvents = PTRDIFF_MAX / sizeof(Event);

std::uint64_t since() { return clockNs() - trace->origin; }

void record(const Event& e) {
  trace->ring[trace->next] = e;
  trace->next = trace->next + 1 == trace->capacity ? 0 : trace->next + 1;
  if (trace->kept < trace->capacity)
    ++trace->kept;
  else
    ++trace->dropped;
  if (e.track >= 0 && e.track < maxTracks) trace->seen[e.track] = true;
}

int runningTrack() { return trace->running >= 0 ? trace->running : 0; }

// The slice of the task that ran until now, and the counters as it ends.
void closeRun(std::uint64_t now) {
  if (trace->running < 0) return;
  record({trace->runSince, now - trace->runSince, 0, 0, 0, trace->running, Kind::run});
  record({now, 0, heapAvail(), registered(), 0, -1, Kind::counters});
}

// JSON text.

void add(std::string& out, const char* format, auto... values) {
  char text[256];
  int n = std::snprintf(text, sizeof text, format, values...);
  if (n > 0) out.append(text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
}

double micros(std::uint64_t ns) { return static_cast<double>(ns) / 1000.0; }

void head(std::string& out, const char* name, const char* ph, std::uint64_t ts, int track) {
  add(out, "{\"name\": \"%s\", \"ph\": \"%s\", \"ts\": %.3f, \"pid\": 1, \"tid\": %d", name, ph,
      micros(ts), track);
}

void event(std::string& out, const Event& e) {
  using ull = unsigned long long;
  switch (e.kind) {
    case Kind::run:
      head(out, "running", "X", e.ts, e.track);
      add(out, ", \"dur\": %.3f}", micros(e.dur));
      break;
    case Kind::wait:
      head(out, "Wait", "i", e.ts, e.track);
      add(out, ", \"s\": \"t\", \"args\": {\"blocks\": %llu}}", static_cast<ull>(e.a));
      break;
    case Kind::signal:
      head(out, "Signal", "i", e.ts, e.track);
      add(out, ", \"s\": \"t\", \"args\": {\"wakes\": %llu}}", static_cast<ull>(e.a));
      break;
    case Kind::step:
    case Kind::emergencyStep:
      head(out, e.kind == Kind::step ? "collector step" : "emergency pass", "X", e.ts, e.track);
      add(out, ", \"dur\": %.3f, \"args\": {\"visits\": %llu, \"releases\": %llu, \"step\": %llu}}",
          micros(e.dur), static_cast<ull>(e.a), static_cast<ull>(e.b), static_cast<ull>(e.step));
      break;
    case Kind::counters:
      head(out, "heap free", "C", e.ts, 0);
      add(out, ", \"args\": {\"bytes\": %llu}},\n", static_cast<ull>(e.a));
      head(out, "instances", "C", e.ts, 0);
      add(out, ", \"args\": {\"registered\": %llu}}", static_cast<ull>(e.b));
      break;
  }
}

void names(std::string& out) {
  out +=
      "{\"name\": \"process_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": 0, "
      "\"args\": {\"name\": \"poly\"}}";
  // Slot 0 never runs a task: its track holds what main did before the hand-over.
  if (trace->seen[0])
    out +=
        ",\n{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": 0, "
        "\"args\": {\"name\": \"main\"}}";
  for (int k = 1; k < maxTracks; ++k)
    if (trace->seen[k])
      add(out,
          ",\n{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": %d, "
          "\"args\": {\"name\": \"slot %d\"}}",
          k, k);
  add(out,
      ",\n{\"name\": \"thread_name\", \"ph\": \"M\", \"pid\": 1, \"tid\": %d, "
      "\"args\": {\"name\": \"collector\"}}",
      traceCollectorTrack);
}

std::string json() {
  std::string out = "{\"traceEvents\": [\n";
  names(out);
  std::size_t first = trace->kept < trace->capacity ? 0 : trace->next;
  for (std::size_t i = 0; i < trace->kept; ++i) {
    out += ",\n";
    event(out, trace->ring[(first + i) % trace->capacity]);
  }
  add(out,
      "\n],\n\"displayTimeUnit\": \"ns\",\n\"otherData\": {\"droppedEvents\": %llu, "
      "\"bufferEvents\": %llu}}\n",
      static_cast<unsigned long long>(trace->dropped),
      static_cast<unsigned long long>(trace->capacity));
  return out;
}

void stopAtExit() { traceStop(); }

}  // namespace

bool traceStart(const char* path, std::size_t events) {
  if (trace) return fail("a trace runs already");
  if (!path) return fail("no path given");
  if (events > maxEvents) return fail("too many events for any memory");
  static bool atExitSet = false;
  if (!atExitSet) atExitSet = std::atexit(stopAtExit) == 0;
  auto* t = new (std::nothrow) Trace;
  if (!t) return fail("out of memory");
  t->ring.reset(new (std::nothrow) Event[events > 0 ? events : 1]);
  if (!t->ring) {
    delete t;
    return fail("out of memory for the events");
  }
  t->path = path;
  t->capacity = events > 0 ? events : 1;
  t->origin = clockNs();
  trace = t;
  // The file is written once now, as an empty trace, so that a path that
  // cannot be written is refused at the start and not lost at the end.
  if (!writeFile(t->path, json())) {
    delete t;
    trace = nullptr;
    return false;
  }
  pTraceOn = true;
  return true;
}

bool traceStop() {
  if (!trace) return fail("no trace runs");
  pTraceOn = false;
  closeRun(since());
  bool written = writeFile(trace->path, json());
  delete trace;
  trace = nullptr;
  return written;
}

const char* traceFailure() { return failure; }

void traceCountFrom(const std::int16_t* count) { registeredCount = count; }

std::uint64_t pTraceNow() { return since(); }

void pTraceSwitch(int slot) {
  std::uint64_t now = since();
  closeRun(now);
  trace->running = slot;
  trace->runSince = now;
}

void pTraceSema(bool signal, bool switches) {
  record(
      {since(), 0, switches ? 1u : 0u, 0, 0, runningTrack(), signal ? Kind::signal : Kind::wait});
}

void pTraceStep(std::uint64_t begin, std::uint64_t visits, std::uint64_t releases, bool emergency) {
  if (!trace) return;
  record({begin, since() - begin, visits, releases, pCollectCounts.steps, traceCollectorTrack,
          emergency ? Kind::emergencyStep : Kind::step});
}
