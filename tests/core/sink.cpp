// A test-only stream that answers Puts alone.
#include "tests/core/sink.h"

#include "core/introspect.h"

// Gathers everything put to a Sink instance in one shared string, from which a test can cut a
// single operation's lines.
pClass<> Sink;
std::string sinkText;

namespace {

object New(object instance) {
  pNewScope scope(Sink);
  makeInst(Sink, &instance);
  return instance;
}

object Puts(object self, const char* s) {
  sinkText += s;
  return self;
}

}  // namespace

std::string operationBlock(const std::string& description, const std::string& op) {
  std::size_t from = description.find("operation " + op + ":");
  if (from == std::string::npos) return "";
  // Starting one past the header keeps the search from finding it again; the last operation runs
  // to the end.
  std::size_t to = description.find("operation ", from + 1);
  return description.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

void Sink_Install() {
  pInstallClass(Sink, "Sink", 0, 0, {}, New, [] { addPFunc(Sink, poly::opPuts, Puts); });
}
