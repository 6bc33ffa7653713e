// The peers' objects, made here so that the benchmarks cannot see their types.
#include "bench/peers.h"

namespace {

struct Shape final : PeerShape {
  long v = 4;
  long size() const override { return v; }
};

struct Both final : PeerLeft, PeerRight {
  long v = 1;
  long left() const override { return v; }
  long query() const override { return v; }
};

long plainFn(const void*) { return 4; }

Shape shape;
Both both;

}  // namespace

PeerShape* peerShape() { return &shape; }
PeerRight* peerRight() { return &both; }
PeerFn peerFn() { return plainFn; }
