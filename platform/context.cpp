// Execution contexts over Boost.Context's fcontext: a saved point is one stack pointer.
#include "platform/context.h"

#include <boost/context/detail/fcontext.hpp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/taskstack.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#else
// A library built without AddressSanitizer still tells it of each switch
// when the program that links it runs under it: the runtime brings these,
// and without it they stay null. Otherwise the sanitizer takes a task's
// stack for a corrupt one of main's, and its leak check at the exit from a
// task crashes.
extern "C" {
void __sanitizer_start_switch_fiber(void** fake, const void* bottom, std::size_t size)
    __attribute__((weak));
void __sanitizer_finish_switch_fiber(void* fake, const void** bottom, std::size_t* size)
    __attribute__((weak));
void __asan_unpoison_memory_region(const volatile void* addr, std::size_t size)
    __attribute__((weak));
}
#endif

namespace bctx = boost::context::detail;

namespace {

// What a switch hands to the context it resumes. It lives in the leaving
// side's frame; the resumed side reads it before anything else runs there.
struct Hop {
  ctxType* save;          // receives the leaving side's point; null: dropped
  const ctxType* resume;  // the context being resumed
  int value;
};

// AddressSanitizer follows stack switches only when told of each one; a
// null `fake` on leaving drops what it kept for the stack left for good.
void leaving(void** fake, const ctxType* to) {
#if !defined(__SANITIZE_ADDRESS__)
  if (!__sanitizer_start_switch_fiber) return;
#endif
  __sanitizer_start_switch_fiber(fake, to->stackLow, to->stackSize);
}

void arrived(void* fake, ctxType* from) {
#if !defined(__SANITIZE_ADDRESS__)
  if (!__sanitizer_finish_switch_fiber) return;
#endif
  const void* low = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(fake, &low, &size);
  if (from) {
    from->stackLow = low;
    from->stackSize = size;
  }
}

// The first thing a resumed context does: note where the leaving side stopped.
int arrive(bctx::transfer_t t, void* fake) {
  auto* hop = static_cast<Hop*>(t.data);
  arrived(fake, hop->save);
  if (hop->save) hop->save->point = t.fctx;
  return hop->value;
}

void start(bctx::transfer_t t) {
  ctxEntry entry = static_cast<Hop*>(t.data)->resume->entry;
  entry(arrive(t, nullptr));
  // An entry routine has no caller to return to; its owner must end it.
  std::fputs("Task entry returned", stderr);
  std::abort();
}

}  // namespace

void ctxMake(ctxType* ctx, int slot, ctxEntry entry) {
  auto* top = static_cast<char*>(taskStackTop(slot));
  std::size_t size = taskStackBytes();
  ctx->stackLow = top - size;
  ctx->stackSize = size;
  // Frames of an abandoned run may still be marked on the stack.
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(ctx->stackLow, size);
#else
  if (__asan_unpoison_memory_region) __asan_unpoison_memory_region(ctx->stackLow, size);
#endif
  ctx->point = bctx::make_fcontext(top, size, start);
  ctx->entry = entry;
}

int ctxSwitch(ctxType* save, const ctxType* resume, int value) {
  if (save == resume) return value;
  Hop hop{save, resume, value};
  void* fake = nullptr;
  leaving(&fake, resume);
  return arrive(bctx::jump_fcontext(resume->point, &hop), fake);
}

void* ctxSwitchLast(ctxType* save, const ctxType* resume, int value) {
  ctxSwitch(save, resume, value);
  return nullptr;
}

void ctxJump(const ctxType* resume, int value) {
  Hop hop{nullptr, resume, value};
  leaving(nullptr, resume);
  bctx::jump_fcontext(resume->point, &hop);
  std::abort();  // nothing kept this context's point, so nothing resumes it
}
