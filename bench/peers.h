// The peers' side of the benchmarks: plain C++ and C library counterparts of our figures.
#pragma once

#include <cstddef>

// A receiver whose dynamic type the calling translation unit cannot see.
struct PeerShape {
  virtual ~PeerShape() = default;
  virtual long size() const = 0;
};

// A class with two bases; the call goes through the second, so the receiver
// is adjusted on the way in, as an inherited routine gets its part.
struct PeerLeft {
  virtual ~PeerLeft() = default;
  virtual long left() const = 0;
};
struct PeerRight {
  virtual ~PeerRight() = default;
  virtual long query() const = 0;
};

PeerShape* peerShape();
PeerRight* peerRight();

// A plain function reached through a pointer set in another translation unit.
using PeerFn = long (*)(const void*);
PeerFn peerFn();

// The same number of bytes as an LInt's instance record.
inline constexpr std::size_t peerObjectSize = 28;
