// The C interface's New of the library's classes, and what a program does with instances.
#include "capi/capi_internal.h"
#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/collector.h"
#include "core/instance.h"
#include "core/introspect.h"
#include "mtask/pipeobj.h"
#include "mtask/queueobj.h"
#include "mtask/sema4obj.h"
#include "platform/heap.h"

// Makes instances of the library's classes for C callers and passes on what they do with instances
// and with the library's heap. Each constructor gives its class's handle and the arguments to
// poly::New, and the answer goes back as it came, null included. Numbers arrive as int64_t and go
// through pcFit first, so one that does not fit ends the process before New runs; handles, texts
// and pointers are handed on unchecked here.
poly_object poly_new_lint(int64_t value) {
  return poly::New(LInt, pcFit<std::int32_t>(value, "poly_new_lint", "value"));
}
poly_object poly_new_dyn(int64_t size) {
  return poly::New(Dyn, pcFit<std::uint16_t>(size, "poly_new_dyn", "size"));
}
// Each number must lie in 0 to 65535: 70000 elements end the process instead of being cut to 4464.
// The two checks are arguments of one call, so when both numbers are out of range, either may be
// the one reported.
poly_object poly_new_array(int64_t num_elems, int64_t elem_size) {
  return poly::New(Array, pcFit<std::uint16_t>(num_elems, "poly_new_array", "num_elems"),
                   pcFit<std::uint16_t>(elem_size, "poly_new_array", "elem_size"));
}
poly_object poly_new_string(const char* text) { return poly::New(String, text); }
poly_object poly_new_stream(poly_object io, const char* mode) {
  return poly::New(Stream, io, mode);
}
poly_object poly_new_stdstrm(FILE* file) { return poly::New(StdStrm, file); }
poly_object poly_new_dllink(poly_object flink, poly_object blink) {
  return poly::New(DLLink, flink, blink);
}
poly_object poly_new_dllist(void) { return poly::New(DLList); }
// The range is signed, -32768 to 32767, so a negative start value passes this check and reaches
// New.
poly_object poly_new_sema4(int64_t init_val) {
  return poly::New(Sema4, pcFit<std::int16_t>(init_val, "poly_new_sema4", "init_val"));
}
poly_object poly_new_pipe(int64_t size) {
  return poly::New(Pipe, pcFit<std::uint16_t>(size, "poly_new_pipe", "size"));
}
poly_object poly_new_queue(int64_t capacity, int64_t item_size) {
  return poly::New(Queue, pcFit<std::uint16_t>(capacity, "poly_new_queue", "capacity"),
                   pcFit<std::uint16_t>(item_size, "poly_new_queue", "item_size"));
}

void poly_make_perm(poly_object instance) { makePerm(instance); }
int poly_alive(poly_object h) { return pAlive(h); }
poly_object poly_kill(poly_object r) { return poly::Kill(r); }
// For use at the end of a class's own Kill routine: poly_kill on the same instance there would
// dispatch to that routine again.
poly_object poly_kill_release(poly_object instance) { return poly::Kill(pMinusOne, instance); }
poly_object poly_part(poly_object cls, poly_object instance) { return getAinst(cls, instance); }

void* poly_heap_alloc(size_t size) { return heapAlloc(size); }
void poly_heap_free(void* block) { heapFree(block); }
