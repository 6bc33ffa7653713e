// Execution contexts over Boost.Context's fcontext: a saved point is one stack pointer.
#include "platform/context.h"

#include <boost/context/detail/fcontext.hpp>
#include <cstdio>
#include <cstdlib>

#include "platform/taskstack.h"

namespace bctx = boost::context::detail;

namespace {

// What a switch hands to the context it resumes. It lives in the leaving
// side's frame; the resumed side reads it before anything else runs there.
struct Hop {
  ctxType* save;          // receives the leaving side's point; null: dropped
  const ctxType* resume;  // the context being resumed
  int value;
};

// The first thing a resumed context does: note where the leaving side stopped.
int arrive(bctx::transfer_t t) {
  auto* hop = static_cast<Hop*>(t.data);
  if (hop->save) hop->save->point = t.fctx;
  return hop->value;
}

void start(bctx::transfer_t t) {
  ctxEntry entry = static_cast<Hop*>(t.data)->resume->entry;
  entry(arrive(t));
  // An entry routine has no caller to return to; its owner must end it.
  std::fputs("Task entry returned", stderr);
  std::abort();
}

}  // namespace

void ctxMake(ctxType* ctx, int slot, ctxEntry entry) {
  ctx->point = bctx::make_fcontext(taskStackTop(slot), taskStackSize, start);
  ctx->entry = entry;
}

int ctxSwitch(ctxType* save, const ctxType* resume, int value) {
  if (save == resume) return value;
  Hop hop{save, resume, value};
  return arrive(bctx::jump_fcontext(resume->point, &hop));
}

void ctxJump(const ctxType* resume, int value) {
  Hop hop{nullptr, resume, value};
  bctx::jump_fcontext(resume->point, &hop);
  std::abort();  // nothing kept this context's point, so nothing resumes it
}
