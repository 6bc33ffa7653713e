// The trace's buffer and file: collector steps as slices, a full buffer dropping its oldest events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/collector_internal.h"
#include "core/poly.h"
#include "core/trace.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"
#include "tests/support/json.h"

namespace {

// Records traces in child processes and reads the files back in the parent, where the JSON is
// checked. Paths that both sides need are made before the child starts. Collector work comes from
// creating instances: a Lone has a Kill routine and is killed at once, so it drives a pass without
// adding a registry entry. The refusal cases check return values and the failure text instead.
void passes(int n) {
  for (int i = 0; i < n; ++i) poly::Kill(poly::New(Lone));
}

// mkstemp fills in the X's in place and creates the file; only the name is needed, so the
// descriptor is closed.
std::string tempPath() {
  char path[] = "/tmp/poly-trace-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

// A parse error fails the test and shows the first 400 characters, but the result is still
// returned and the caller's checks go on.
Json readTrace(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  Json j = parseJson(text.str(), &error);
  EXPECT_EQ(error, "") << text.str().substr(0, 400);
  return j;
}

TEST(Trace, AFullBufferKeepsTheNewestStepsAndCountsTheDropped) {
  std::string path = tempPath();
  EXPECT_CHILD_PASSED(runChild([&] {
    installTestClasses();
    poly::New(Base, 1);  // makes the ring; its creation ran no pass yet
    CHILD_CHECK(traceStart(path.c_str(), 10));
    CHILD_CHECK(!traceStart(path.c_str(), 10));  // one trace at a time
    passes(25);
    CHILD_CHECK(traceStop());
    CHILD_CHECK(!traceStop());
  }));
  Json j = readTrace(path);
  unlink(path.c_str());
  EXPECT_EQ(j["displayTimeUnit"].s, "ns");
  // 25 passes into room for 10 events: steps 1 to 15 are dropped, 16 to 25 stay.
  EXPECT_EQ(j["otherData"]["droppedEvents"].n, 15);
  EXPECT_EQ(j["otherData"]["bufferEvents"].n, 10);
  std::vector<int> steps;
  double lastTs = -1;
  for (const Json& e : j["traceEvents"].items) {
    for (const char* key : {"name", "ph", "pid", "tid"}) EXPECT_TRUE(e.has(key)) << key;
    // Phase M marks metadata in the trace event format, so it is kept out of the timing checks and
    // the step list.
    if (e["ph"].s == "M") continue;
    EXPECT_EQ(e["name"].s, "collector step");
    EXPECT_EQ(e["ph"].s, "X");
    EXPECT_EQ(e["tid"].n, traceCollectorTrack);
    EXPECT_GE(e["ts"].n, lastTs);
    EXPECT_GE(e["dur"].n, 0);
    lastTs = e["ts"].n;
    // One entry, visited once per pass: 1000 - 31 x 32 = 8, released on the 32nd.
    EXPECT_EQ(e["args"]["visits"].n, 1);
    EXPECT_EQ(e["args"]["releases"].n, 0);
    steps.push_back(static_cast<int>(e["args"]["step"].n));
  }
  EXPECT_EQ(steps, (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
}

TEST(Trace, EmergencyPassesAreNamedApartWithWhatTheyReleased) {
  std::string path = tempPath();
  EXPECT_CHILD_PASSED(runChild([&] {
    installTestClasses();
    poly::New(Base, 1);
    poly::New(Base, 2);
    CHILD_CHECK(traceStart(path.c_str()));
    collectUnused();
    CHILD_CHECK(traceStop());
  }));
  Json j = readTrace(path);
  unlink(path.c_str());
  double visits = 0, releases = 0;
  int emergency = 0;
  for (const Json& e : j["traceEvents"].items) {
    if (e["name"].s != "emergency pass") continue;
    ++emergency;
    visits += e["args"]["visits"].n;
    releases += e["args"]["releases"].n;
  }
  // An emergency pass takes 249 from an entry that starts at 1000: four leave 4, and the fifth
  // releases it. An entry already aged by a normal pass can go on the fourth, hence only a lower
  // bound on visits.
  EXPECT_EQ(emergency, 5);
  EXPECT_EQ(releases, 2);
  EXPECT_GE(visits, 8);  // both entries in each of passes 1 to 4
  EXPECT_EQ(j["otherData"]["droppedEvents"].n, 0);
}

TEST(Trace, AFileThatCannotBeWrittenIsRefusedAtTheStart) {
  EXPECT_CHILD_PASSED(runChild([] {
    CHILD_CHECK(!traceStart("/nonexistent-dir/trace.json"));
    CHILD_CHECK(!traceStop());
    std::string path = tempPath();
    CHILD_CHECK(traceStart(path.c_str()));  // a refused start leaves no trace behind
    CHILD_CHECK(traceStop());
    unlink(path.c_str());
  }));
}

// A count whose buffer no memory can hold is refused, not thrown about;
// a start after it still works.
TEST(Trace, ABufferTooLargeForAnyMemoryIsRefused) {
  std::string path = tempPath();
  EXPECT_CHILD_PASSED(runChild([&] {
    // At 16 bytes an event, SIZE_MAX / 2 would overflow the byte count, while SIZE_MAX / 16 fits
    // the type and still exceeds any memory.
    for (std::size_t events : {SIZE_MAX, SIZE_MAX / 2, SIZE_MAX / 16})
      CHILD_CHECK(!traceStart(path.c_str(), events));
    CHILD_CHECK(!traceStop());
    CHILD_CHECK(traceStart(path.c_str(), 10));
    CHILD_CHECK(traceStop());
  }));
  unlink(path.c_str());
}

// Each refusal leaves its cause for the message a program writes.
TEST(Trace, EachRefusalSaysWhy) {
  std::string path = tempPath();
  EXPECT_CHILD_PASSED(runChild([&] {
    auto said = [](const char* cause) { return std::string(traceFailure()) == cause; };
    CHILD_CHECK(said(""));
    CHILD_CHECK(!traceStop() && said("no trace runs"));
    CHILD_CHECK(!traceStart(nullptr) && said("no path given"));
    CHILD_CHECK(!traceStart(path.c_str(), SIZE_MAX) && said("too many events for any memory"));
    // This text and the next are the system's own wording for the failed open.
    CHILD_CHECK(!traceStart("/nonexistent-dir/t.json") && said("No such file or directory"));
    CHILD_CHECK(!traceStart("/") && said("Is a directory"));
    CHILD_CHECK(traceStart(path.c_str(), 10));
    // The refusal must leave the running trace alone, which the successful stop after it shows.
    CHILD_CHECK(!traceStart(path.c_str(), 10) && said("a trace runs already"));
    CHILD_CHECK(traceStop());
  }));
  unlink(path.c_str());
}

TEST(Trace, ItIsWrittenAtExit) {
  std::string path = tempPath();
  ChildResult r = runChild([&] {
    installTestClasses();
    traceStart(path.c_str());
    poly::New(Base, 1);
    passes(3);
    // Ends the child with no traceStop, so whatever the parent reads was written during exit.
    std::exit(0);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 0);
  Json j = readTrace(path);
  unlink(path.c_str());
  int steps = 0;
  for (const Json& e : j["traceEvents"].items) steps += e["name"].s == "collector step";
  EXPECT_EQ(steps, 3);
}

}  // namespace
