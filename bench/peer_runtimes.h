// The peers that other run times bring, each built only where its Debian package is installed:
// batches of the same work as our figure, so that a call into the peer's code costs nothing
// against what it measures.
#pragma once

extern "C" {
// An Objective-C message send through the GNU runtime, n times in a row (gobjc).
long peerObjcSends(long n);
// A minimal GObject type made with g_object_new and freed with g_object_unref, n times
// (libglib2.0-dev).
void peerGObjectCycles(long n);
}

// A Lua 5.4 loop making the table {i} n times, its collector running (liblua5.4-dev).
void peerLuaTables(long n);
