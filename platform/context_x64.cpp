// Execution contexts of our own on x86-64: a saved point is one stack pointer, resumed by a jump.
#include "platform/context.h"

#if POLY_CTX_OWN

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/taskstack.h"

// ctxSwap(save, resume, value): pushes the registers the caller keeps across
// a call (rbp, rbx, r12 to r15, then MXCSR and the x87 control word, which
// a task may change for itself), stores the stack pointer into *save, takes
// `resume` as the stack pointer and pops the same from it; `value` becomes
// the result. It goes on at the return address with a jump, not a return:
// that address is the resumed context's own, which the processor's return
// predictor, fed by the call that left, would get wrong.
extern "C" void* ctxSwap(void** save, void* resume, void* value);
// Where a fresh context starts: rbx holds its entry, eax the value.
extern "C" void ctxStart();
extern "C" [[noreturn]] void ctxEntryReturned();

asm(R"(
  .pushsection .text
  .globl ctxSwap
  .type ctxSwap, @function
ctxSwap:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  movq %rdx, %rax
  popq %r8
  jmp *%r8
  .size ctxSwap, .-ctxSwap

  .globl ctxStart
  .type ctxStart, @function
ctxStart:
  movl %eax, %edi
  callq *%rbx
  callq ctxEntryReturned
  .size ctxStart, .-ctxStart
  .popsection
)");

void ctxEntryReturned() {
  // An entry routine has no caller to return to; its owner must end it.
  std::fputs("Task entry returned", stderr);
  std::abort();
}

namespace {

// The frame ctxSwap pops, lowest address first.
struct Frame {
  std::uint32_t mxcsr;
  std::uint16_t x87cw;
  std::uint16_t pad;
  void* r15;
  void* r14;
  void* r13;
  void* r12;
  void* rbx;
  void* rbp;
  void* rip;
};
static_assert(sizeof(Frame) == 8 * 8);

// What the context is resumed with: a context that left through
// ctxSwitchLast answers null.
void* given(const ctxType* resume, int value) {
  return resume->givesNull ? nullptr : reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

}  // namespace

void ctxMake(ctxType* ctx, int slot, ctxEntry entry) {
  auto* top = static_cast<char*>(taskStackTop(slot));
  ctx->stackLow = top - taskStackSize;
  ctx->stackSize = taskStackSize;
  // ctxStart is jumped to with the stack 16-byte aligned, so that its call
  // of the entry meets the calling convention; 16 bytes stay free above.
  auto* frame = reinterpret_cast<Frame*>(top - 16 - sizeof(Frame));
  *frame = {};
  asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(frame->mxcsr), "=m"(frame->x87cw));
  frame->rbx = reinterpret_cast<void*>(entry);
  frame->rip = reinterpret_cast<void*>(ctxStart);
  ctx->point = frame;
  ctx->entry = entry;
  ctx->givesNull = false;
}

int ctxSwitch(ctxType* save, const ctxType* resume, int value) {
  if (save == resume) return value;
  save->givesNull = false;
  return static_cast<int>(
      reinterpret_cast<std::intptr_t>(ctxSwap(&save->point, resume->point, given(resume, value))));
}

void* ctxSwitchLast(ctxType* save, const ctxType* resume, int value) {
  if (save == resume) return nullptr;
  save->givesNull = true;
  return ctxSwap(&save->point, resume->point, given(resume, value));
}

void ctxJump(const ctxType* resume, int value) {
  void* dropped = nullptr;
  ctxSwap(&dropped, resume->point, given(resume, value));
  std::abort();  // nothing kept this context's point, so nothing resumes it
}

#endif  // POLY_CTX_OWN
