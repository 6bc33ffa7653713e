// Collection for tests: release everything nobody uses, and a change whose allocation fails.
#pragma once

#include "platform/heap.h"
#include "tests/support/child.h"
#include "tests/support/collector_state.h"

// Five emergency passes: an instance nobody uses is gone after at most five,
// so a child starts from an empty registry whatever ran before it, and an
// instance a test let go of is released.
inline void collectUnused() {
  for (int i = 0; i < 5; ++i) {
    ErrMem = 1;
    garbage();
  }
}

// A change that replaces an instance's storage: `make` gives the instance,
// `change` changes it.
struct StorageChange {
  const char* name;
  object (*make)();
  void (*change)(object);
};

// In a child, from an empty registry: makes the instance, then changes it
// with the next allocation failing once.
inline ChildResult changeWithFailingAllocation(const StorageChange& c) {
  return runChild([&c] {
    collectUnused();
    object x = c.make();
    heapFailAt(1, heapFailMode::once);
    c.change(x);
  });
}
