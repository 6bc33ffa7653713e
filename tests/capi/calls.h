// The C side of the C interface's tests (calls.c, compiled as C11): what each test asks of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "capi/poly_c.h"

#ifdef __cplusplus
extern "C" {
#endif

// poly_init_with the test classes, made in C: Label (String), Counter (String, LInt), Gauge
// (Label, LInt, Sema4) and Probe (no parent, a routine of every argument shape).
void c_init(void);
extern poly_object c_Label, c_Counter, c_Gauge, c_Probe;

// New of the test classes; null when refused.
poly_object c_new_label(const char* text);
poly_object c_new_counter(const char* label, int32_t start, int32_t step);
poly_object c_new_gauge(const char* label, int32_t start, int16_t units);
poly_object c_new_probe(void);
// What Probe's routines were handed, as text: "<op> <arguments>", the last call's.
const char* c_probe_log(poly_object probe);
// How many of each class were made, from their class variables.
int32_t c_made(poly_object cls);

// The library's operations called from C, each writing what it met into `log` (at most n
// bytes) as one line per step.
void c_values(char* log, size_t n);
void c_streams(char* log, size_t n);
void c_lists(char* log, size_t n);
void c_own(char* log, size_t n);
// polyDescribe and the statistics' text, as written through a StdStrm.
void c_seeing(char* text, size_t n);

// Calls of one operation from C, for the refusal and range tables.
poly_object c_getsz(poly_object r);
poly_object c_look(poly_object r);
poly_object c_next(poly_object r);
poly_object c_set_num(poly_object r, int64_t v);
poly_object c_put(poly_object r, poly_object stream);
poly_object c_new_own(poly_object cls);
void* c_inst_vars(poly_object r);
void* c_class_vars(poly_object cls);
int c_queue_send(poly_object q, const void* item);
int c_wait_any_null(void);
poly_object c_new_dyn(int64_t size);
poly_object c_new_lint(int64_t v);
poly_object c_new_string(const char* s);
poly_object c_puts(poly_object r, const char* s);
poly_object c_resz(poly_object r, int64_t size);
poly_object c_gets(poly_object r, char* d, int64_t max);
poly_object c_new_sema4(int64_t v);
int c_inst_task(int64_t priority);
poly_object c_sleep(int64_t ms);
void c_class_make_late(void);
void c_def_null(poly_object cls, int op);
void c_def_put_null(poly_object cls);
int c_wait_fd(int64_t events);

// The kernel from C in a child: tasks over a Queue, a Sema4's timed wait, a sleep, WaitAny over
// two semaphores, WaitFd on a pipe's descriptor. Writes its steps to standard output and exits.
void c_kernel_run(void);

#ifdef __cplusplus
}
#endif
