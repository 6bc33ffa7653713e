// The C interface's kernel: tasks, the scheduler, sleeps, timed waits, queues, WaitAny, WaitFd.
#include "capi/capi_internal.h"
#include "mtask/fdwait.h"
#include "mtask/mtask.h"
#include "mtask/queueobj.h"
#include "mtask/sema4obj.h"
#include "mtask/sleep.h"
#include "mtask/slots.h"
#include "mtask/waitany.h"
#include "platform/stop.h"

// The C names of the kernel's constants are its own numbers.
static_assert(POLY_WAIT_ANY_MAX == waitAnyMax);
// C callers test the answer of poly_wait_fd with the header's literals, so a kernel constant
// changed alone has to stop the build here.
static_assert(POLY_FD_IN == fdIn && POLY_FD_OUT == fdOut && POLY_FD_ERR == fdErr &&
              POLY_FD_HUP == fdHup && POLY_FD_NVAL == fdNval);

void poly_mtask_slots(long n) { MTaskSlots(n); }
void poly_mtask_stack(long long bytes) { MTaskStack(bytes); }
int poly_mtask_ini(void) { return MTaskIni(); }

// Two kinds of refusal meet here: a priority outside int16 ends the process before InstTask is
// called, while a null fn or a full slot table is answered with 0.
int poly_inst_task(poly_task_fn fn, int64_t priority) {
  return InstTask(fn, pcFit<std::int16_t>(priority, "poly_inst_task", "priority"));
}
int poly_inst_task_arg(poly_task_arg_fn fn, poly_object arg, int64_t priority) {
  return InstTaskArg(fn, arg, pcFit<std::int16_t>(priority, "poly_inst_task_arg", "priority"));
}
poly_object poly_get_task(poly_task_fn fn) { return GetTask(fn); }
poly_object poly_cur_task(void) { return CurTask(); }
poly_object poly_slot_task(int64_t slot) {
  return SlotTask(pcFit<std::int16_t>(slot, "poly_slot_task", "slot"));
}
poly_object poly_schedule(poly_object cur_task) { return Schedule(cur_task); }

// An int32 of milliseconds reaches 2147483647, a little under 25 days; a longer sleep needs
// poly_sleep_until.
poly_object poly_sleep(poly_object cur_task, int64_t ms) {
  return Sleep(cur_task, pcFit<std::int32_t>(ms, "poly_sleep", "ms"));
}
int64_t poly_time_ms(void) { return TimeMs(); }
// The kernel takes this time in 64 bits, so there is nothing to narrow and no range check.
poly_object poly_sleep_until(poly_object cur_task, int64_t until) {
  return SleepUntil(cur_task, until);
}
int poly_sleeping(poly_object thread) { return Sleeping(thread); }

int poly_timed_wait(poly_object sema, poly_object task, int64_t ms) {
  return TimedWait(sema, task, pcFit<std::int32_t>(ms, "poly_timed_wait", "ms"));
}
int poly_queue_send(poly_object queue, poly_object task, const void* item, int64_t ms) {
  return QueueSend(queue, task, item, pcFit<std::int32_t>(ms, "poly_queue_send", "ms"));
}
int poly_queue_receive(poly_object queue, poly_object task, void* buffer, int64_t ms) {
  return QueueReceive(queue, task, buffer, pcFit<std::int32_t>(ms, "poly_queue_receive", "ms"));
}
// Only ms is checked in this layer. The count n is an int on both sides and goes to WaitAny as
// given, along with the caller's array.
int poly_wait_any(poly_object task, const poly_object* list, int n, int64_t ms) {
  return WaitAny(task, list, n, pcFit<std::int32_t>(ms, "poly_wait_any", "ms"));
}
// The event mask is a signed 16-bit number: POLY_FD_IN with POLY_FD_OUT is 5 and passes, while
// 0x8000 is 32768 and ends the process. The descriptor is passed as it is.
int poly_wait_fd(poly_object self, int fd, int64_t events, int64_t ms) {
  return WaitFd(self, fd, pcFit<std::int16_t>(events, "poly_wait_fd", "events"),
                pcFit<std::int32_t>(ms, "poly_wait_fd", "ms"));
}
int poly_waiting_fd(poly_object thread) { return WaitingFd(thread); }

void poly_stop_install(void) { stopInstall(); }
