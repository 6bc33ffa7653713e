/* The C interface: the object run time, the class library and the kernel for programs in C11.
 *
 * One header, usable from C11 and from C++ (extern "C"). A C program includes
 * <poly/capi/poly_c.h> and links with poly::c (CMake) or `pkg-config poly-c`. Every function
 * here calls the C++ interface, whose behaviour it keeps: an operation dispatches on its
 * receiver's class exactly as the C++ call does, and a refusal ends the process with the same
 * text on standard error.
 *
 * How the names map:
 *  - an operation Op of the catalogue is poly_op in lower case (Put: poly_put, GetESz:
 *    poly_getesz). An operation with more than one form gives its most common form that name
 *    and the others a suffix: poly_set (a number) and poly_set_text, poly_set_links; poly_acc
 *    and poly_acc_links; poly_add (a record) and poly_add_text; poly_getel (an element) and
 *    poly_getel0 (none, a Thread's slot). Print and Scan have va_list forms, poly_vprint and
 *    poly_vscan.
 *  - New of a library class is poly_new_<class> (poly_new_string, poly_new_queue ...); New of
 *    a class of the program's own is poly_new_own. Kill(-1, x), how a class's own Kill ends, is
 *    poly_kill_release.
 *  - the class handles are poly_<Class> (poly_String, poly_LInt ...), set by poly_init.
 *  - the plain functions keep their C++ names in the same style: polyInit is poly_init,
 *    makePerm poly_make_perm, pAlive poly_alive, getAinst poly_part, polyDescribe
 *    poly_describe, pStats poly_stats_get, InstTask poly_inst_task, QueueSend poly_queue_send,
 *    WaitAny poly_wait_any, WaitFd poly_wait_fd, and so on.
 *  - a class of the program's own: poly_class_make is pInstallClass, poly_def_<op> addPFunc
 *    for that operation, poly_def_null addPNull.
 *
 * Numbers. A handle, poly_object, is one pointer wide and carries a number, a pointer or a
 * text as in C++ (poly_num, poly_val, poly_ptr, poly_obj; POLY_MINUS_ONE is -1). Where the C++
 * call takes a narrower number (a 16-bit size, a 32-bit value) the C function takes an int64_t
 * and checks it when called: a value that does not fit is never cut, it ends the process with
 * "<function>: <parameter> <value> out of range (<lowest> to <highest>)" and a line end on
 * standard error. (C++ refuses such a value when the program is compiled.) An unsigned value
 * past INT64_MAX is converted by the C compiler before the call, where the warnings of
 * -Wconversion show it. Parameters the C++ call takes as int (a character, a descriptor,
 * WaitAny's count) are int here too and pass as they are. A C routine of a class of the
 * program's own gets its arguments with the real types of the operation: the poly_rtn_* types
 * below.
 *
 * A class of the program's own: C++ names the arguments of a class's New in its handle's type;
 * C cannot, so the New of a class made by poly_class_make takes one pointer, handed from
 * poly_new_own to the class's make routine as it is (a record of the caller's arguments, say).
 *
 * Texts and pointers are handed on as they are: a null text, a handle that is no instance,
 * a released instance meet the refusals of the C++ call ("Bad object Instance", "Bad Alias
 * for polymorph function" ...), byte for byte.
 *
 * A refusal ends the process with abort: the run time's texts above come without a line end
 * (under POLY_DIAG=1 a second line names the call, the class and the handle), the texts of
 * this interface's own checks with one. What the program wrote to standard output and that
 * still waits in its buffer is lost, as with any abort: fflush(stdout) before a step that may
 * be refused, or make standard output unbuffered, where the output matters.
 */
#pragma once
/* Exported from libpoly.so: the library builds with hidden visibility. */
#pragma GCC visibility push(default)

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
/* In C++ a poly_object is the library's own object handle. */
namespace polyDetail {
struct Object;
}
typedef polyDetail::Object* poly_object;
extern "C" {
#else
typedef struct polyDetail_Object* poly_object;
#endif

/* ---- Handles as numbers, pointers and texts ---- */

/* The handle with every bit set: -1, the answer of end of data and of many successes. */
#define POLY_MINUS_ONE ((poly_object) ~(uintptr_t)0)
/* A number into a handle (sign-extended) and back. */
static inline poly_object poly_num(intptr_t v) { return (poly_object)v; }
static inline intptr_t poly_val(poly_object o) { return (intptr_t)o; }
/* A pointer or a text into a handle and back. */
static inline poly_object poly_obj(const void* p) { return (poly_object)(uintptr_t)p; }
static inline void* poly_ptr(poly_object o) { return (void*)o; }

/* ---- Start-up, the version, errors ---- */

/* An installer of a class of the program's own: it calls poly_class_make. */
typedef void (*poly_installer)(void);
/* polyInit(): installs the library's classes and sets the poly_<Class> handles. Called once,
 * first thing: a second poly_init, or a poly_init_with after any start-up, ends the process
 * with "<function>: called again; the library is started already (start it once, first
 * thing)". A C++ program that started with polyInit and uses this header too calls poly_init
 * after it, which then only sets the poly_<Class> handles (they are null until then). */
void poly_init(void);
/* polyInit({...}): the same, then the program's installers in the order given; the one
 * start-up of a program with classes of its own. */
void poly_init_with(const poly_installer* installers, size_t n);
/* polyVersion (0.2.0 is 200) and polyVersionText ("0.2.0") of the library that runs. */
int poly_version(void);
const char* poly_version_text(void);

/* The error numbers of pErrNum. */
enum poly_error {
  POLY_ERR_OK = 0,          /* "No error reported" */
  POLY_ERR_BADALIAS = 1,    /* "Bad Alias for polymorph function" */
  POLY_ERR_OUTOFMEM = 2,    /* "Memory Allocation Error Timeout" */
  POLY_ERR_BADINSTANCE = 3, /* "Bad object Instance" */
  POLY_ERR_FATALDATA = 4,   /* "Fatal internal dataBase error" */
  POLY_ERR_BADCLASS = 5     /* "Bad object Class" */
};
/* pErrNum = err; Err(r): raises an error on r. The default routine writes its text and ends
 * the process; an error number outside poly_error is refused. */
poly_object poly_raise(poly_object r, int err);
/* The current error number, pErrNum. */
int poly_error_num(void);

/* ---- The library's classes: their handles and New ---- */

extern poly_object poly_LInt, poly_Dyn, poly_Array, poly_String, poly_Stream, poly_StdStrm,
    poly_DLLink, poly_DLList, poly_Thread, poly_Sema4, poly_Pipe, poly_Queue;

/* Each answers the new instance, or null where the C++ New does (see the class's header). */
poly_object poly_new_lint(int64_t value);                         /* int32 */
poly_object poly_new_dyn(int64_t size);                           /* uint16 */
poly_object poly_new_array(int64_t num_elems, int64_t elem_size); /* uint16, uint16 */
poly_object poly_new_string(const char* text);
poly_object poly_new_stream(poly_object io, const char* mode);
poly_object poly_new_stdstrm(FILE* file);
poly_object poly_new_dllink(poly_object flink, poly_object blink);
poly_object poly_new_dllist(void);
poly_object poly_new_sema4(int64_t init_val);                    /* int16 */
poly_object poly_new_pipe(int64_t size);                         /* uint16 */
poly_object poly_new_queue(int64_t capacity, int64_t item_size); /* uint16, uint16 */

/* ---- Instances ---- */

/* makePerm: the collector no longer takes it. */
void poly_make_perm(poly_object instance);
/* pAlive: 1 for a live instance (a part too), 0 for anything else; not a use. */
int poly_alive(poly_object h);
/* Kill(r): an instance of a class with a Kill routine (DLLink, DLList, Thread, Sema4, Pipe,
 * Queue, a class of the program's own that has one) is released at once; any other instance
 * (a String, an LInt ...) is handed to the collector, which releases it at its next visit, so
 * poly_alive still answers 1 for a while and a call on it still answers: do not use it after
 * its Kill. Kill(-1, instance): the core's release, how a class's own Kill ends. */
poly_object poly_kill(poly_object r);
poly_object poly_kill_release(poly_object instance);
/* getAinst: the part of class cls of instance (instance itself when of that class), or null
 * when it has none; a handle that is no live instance is refused ("Bad object Instance"). */
poly_object poly_part(poly_object cls, poly_object instance);
/* polyDescribe: the class tree and every routine table, with Puts on stream. */
void poly_describe(poly_object stream);

/* ---- The operations (what each does is its answering class's, see the C++ headers) ---- */

poly_object poly_err(poly_object r);
poly_object poly_set(poly_object r, int64_t value); /* int32 */
poly_object poly_set_text(poly_object r, const char* text);
poly_object poly_set_links(poly_object r, poly_object flink, poly_object blink);
poly_object poly_acc(poly_object r);
poly_object poly_acc_links(poly_object r, poly_object* flink, poly_object* blink);
poly_object poly_add(poly_object r, poly_object record);
poly_object poly_add_text(poly_object r, const char* text);
poly_object poly_put(poly_object r, poly_object stream);
poly_object poly_get(poly_object r, poly_object stream);
poly_object poly_rmv(poly_object r);
poly_object poly_ins(poly_object r, poly_object record);
poly_object poly_resz(poly_object r, int64_t size); /* uint16 */
poly_object poly_stat(poly_object r);
poly_object poly_putc(poly_object r, int c);
poly_object poly_getc(poly_object r);
poly_object poly_puts(poly_object r, const char* s);
poly_object poly_gets(poly_object r, char* d, int64_t max); /* int16 */
poly_object poly_scan(poly_object r, const char* format, ...) __attribute__((format(scanf, 2, 3)));
poly_object poly_vscan(poly_object r, const char* format, va_list ap);
poly_object poly_read(poly_object r, void* ptr, int64_t size, int64_t n); /* uint16, uint16 */
poly_object poly_next(poly_object r);
poly_object poly_prev(poly_object r);
poly_object poly_look(poly_object r);
poly_object poly_used(poly_object r);
poly_object poly_setp(poly_object r, int64_t priority); /* int16 */
poly_object poly_getp(poly_object r);
poly_object poly_wait(poly_object r, poly_object task);
poly_object poly_tostd(poly_object r);
poly_object poly_toalt(poly_object r);
poly_object poly_getsz(poly_object r);
poly_object poly_getel(poly_object r, int64_t element); /* uint16 */
poly_object poly_getel0(poly_object r);
poly_object poly_putel(poly_object r, int64_t element, const void* item); /* uint16 */
poly_object poly_unget(poly_object r, int c);
poly_object poly_print(poly_object r, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
poly_object poly_vprint(poly_object r, const char* format, va_list ap);
poly_object poly_write(poly_object r, const void* ptr, int64_t size, int64_t n); /* uint16 */
poly_object poly_unlnk(poly_object r, poly_object record);
poly_object poly_pause(poly_object r);
poly_object poly_ready(poly_object r);
poly_object poly_block(poly_object r);
poly_object poly_inuse(poly_object r);
poly_object poly_isblk(poly_object r);
poly_object poly_iscur(poly_object r);
poly_object poly_query(poly_object r);
poly_object poly_getrd(poly_object r);
poly_object poly_getwr(poly_object r);
poly_object poly_tochar(poly_object r);
poly_object poly_tosint(poly_object r);
poly_object poly_tolint(poly_object r);
poly_object poly_getesz(poly_object r);
poly_object poly_getnel(poly_object r);
poly_object poly_getpos(poly_object r);
poly_object poly_setpos(poly_object r, int64_t pos); /* int32 */
poly_object poly_clrerr(poly_object r);
poly_object poly_signal(poly_object r, poly_object task);
poly_object poly_tousint(poly_object r);

/* ---- A class of the program's own ---- */

/* The operations, in catalogue order, for poly_def_null. */
enum poly_op {
  POLY_OP_NEW,
  POLY_OP_KILL,
  POLY_OP_ERR,
  POLY_OP_SET,
  POLY_OP_ACC,
  POLY_OP_ADD,
  POLY_OP_PUT,
  POLY_OP_GET,
  POLY_OP_RMV,
  POLY_OP_INS,
  POLY_OP_RESZ,
  POLY_OP_STAT,
  POLY_OP_PUTC,
  POLY_OP_GETC,
  POLY_OP_PUTS,
  POLY_OP_GETS,
  POLY_OP_SCAN,
  POLY_OP_READ,
  POLY_OP_NEXT,
  POLY_OP_PREV,
  POLY_OP_LOOK,
  POLY_OP_USED,
  POLY_OP_SETP,
  POLY_OP_GETP,
  POLY_OP_WAIT,
  POLY_OP_TOSTD,
  POLY_OP_TOALT,
  POLY_OP_GETSZ,
  POLY_OP_GETEL,
  POLY_OP_PUTEL,
  POLY_OP_UNGET,
  POLY_OP_PRINT,
  POLY_OP_WRITE,
  POLY_OP_UNLNK,
  POLY_OP_PAUSE,
  POLY_OP_READY,
  POLY_OP_BLOCK,
  POLY_OP_INUSE,
  POLY_OP_ISBLK,
  POLY_OP_ISCUR,
  POLY_OP_QUERY,
  POLY_OP_GETRD,
  POLY_OP_GETWR,
  POLY_OP_TOCHAR,
  POLY_OP_TOSINT,
  POLY_OP_TOLINT,
  POLY_OP_GETESZ,
  POLY_OP_GETNEL,
  POLY_OP_GETPOS,
  POLY_OP_SETPOS,
  POLY_OP_CLRERR,
  POLY_OP_SIGNAL,
  POLY_OP_TOUSINT
};

/* The New of a class of the program's own. The library has made the instance (self) and
 * zeroed its variables (vars, ivSize bytes); the routine makes one part per parent, in order,
 * with the parents' poly_new_* (or poly_new_own), sets its variables and answers nonzero. It
 * answers 0 when a part was refused: the instance is then released with what was made, and
 * poly_new_own answers null. `args` is what poly_new_own was given. */
typedef int (*poly_make_fn)(poly_object self, void* vars, const void* args);
/* The class's own registrations, run while its class is made: poly_def_* and poly_def_null.
 * Only then do they take effect (the ancestors' routines are copied in after it): a poly_def_*
 * anywhere else ends the process with "<function>: only the class's own routine, run by
 * poly_class_make, registers routines". */
typedef void (*poly_own_fn)(poly_object cls);

/* pInstallClass: makes class *cls, named `name`, with cv_size bytes of class variables and
 * iv_size of instance variables (both uint16) and the parents in order (each installed
 * already, else "Bad object Class"), registers `make` as its New, runs `own` and copies in the
 * ancestors' routines. Call it from an installer that poly_init_with runs; elsewhere it ends the
 * process with "poly_class_make: only an installer run by poly_init_with makes a class". */
void poly_class_make(poly_object* cls, const char* name, int64_t cv_size, int64_t iv_size,
                     const poly_object* parents, size_t n_parents, poly_make_fn make,
                     poly_own_fn own);
/* New on a class made by poly_class_make; null when its make routine refused. Any other class
 * is refused as a New of the wrong arguments is in C++ ("Bad object Class"). */
poly_object poly_new_own(poly_object cls, const void* args);
/* The class variables of a class made by poly_class_make (zero at creation), and the instance
 * variables of an instance of such a class (in its own routines, self, which an heir's call
 * hands as its part of this class). A class that is not one of them, or an instance of one
 * that is not (a library class's, whose variables are its own state), is refused with "Bad
 * object Class"; a handle that is no live instance with "Bad object Instance". */
void* poly_class_vars(poly_object cls);
void* poly_inst_vars(poly_object self);

/* The routine shapes: the receiver first, then the operation's arguments with their real
 * types, a handle as the answer. */
typedef poly_object (*poly_rtn)(poly_object self);
typedef poly_object (*poly_rtn_obj)(poly_object self, poly_object o);
typedef poly_object (*poly_rtn_obj2)(poly_object self, poly_object a, poly_object b);
typedef poly_object (*poly_rtn_links)(poly_object self, poly_object* flink, poly_object* blink);
typedef poly_object (*poly_rtn_text)(poly_object self, const char* s);
typedef poly_object (*poly_rtn_i32)(poly_object self, int32_t v);
typedef poly_object (*poly_rtn_u16)(poly_object self, uint16_t v);
typedef poly_object (*poly_rtn_i16)(poly_object self, int16_t v);
typedef poly_object (*poly_rtn_int)(poly_object self, int c);
typedef poly_object (*poly_rtn_gets)(poly_object self, char* d, int16_t max);
typedef poly_object (*poly_rtn_format)(poly_object self, const char* format, va_list ap);
typedef poly_object (*poly_rtn_read)(poly_object self, void* ptr, uint16_t size, uint16_t n);
typedef poly_object (*poly_rtn_write)(poly_object self, const void* ptr, uint16_t size, uint16_t n);
typedef poly_object (*poly_rtn_putel)(poly_object self, uint16_t element, const void* item);

/* addPFunc for one operation and form: the class's own routine, called for its instances and
 * its heirs' (on their part of this class). The first registration for an operation stays. A
 * null routine is refused with "<function>: null routine". */
void poly_def_kill(poly_object cls, poly_rtn fn);
void poly_def_err(poly_object cls, poly_rtn fn);
void poly_def_set(poly_object cls, poly_rtn_i32 fn);
void poly_def_set_text(poly_object cls, poly_rtn_text fn);
void poly_def_set_links(poly_object cls, poly_rtn_obj2 fn);
void poly_def_acc(poly_object cls, poly_rtn fn);
void poly_def_acc_links(poly_object cls, poly_rtn_links fn);
void poly_def_add(poly_object cls, poly_rtn_obj fn);
void poly_def_add_text(poly_object cls, poly_rtn_text fn);
void poly_def_put(poly_object cls, poly_rtn_obj fn);
void poly_def_get(poly_object cls, poly_rtn_obj fn);
void poly_def_rmv(poly_object cls, poly_rtn fn);
void poly_def_ins(poly_object cls, poly_rtn_obj fn);
void poly_def_resz(poly_object cls, poly_rtn_u16 fn);
void poly_def_stat(poly_object cls, poly_rtn fn);
void poly_def_putc(poly_object cls, poly_rtn_int fn);
void poly_def_getc(poly_object cls, poly_rtn fn);
void poly_def_puts(poly_object cls, poly_rtn_text fn);
void poly_def_gets(poly_object cls, poly_rtn_gets fn);
void poly_def_scan(poly_object cls, poly_rtn_format fn);
void poly_def_read(poly_object cls, poly_rtn_read fn);
void poly_def_next(poly_object cls, poly_rtn fn);
void poly_def_prev(poly_object cls, poly_rtn fn);
void poly_def_look(poly_object cls, poly_rtn fn);
void poly_def_used(poly_object cls, poly_rtn fn);
void poly_def_setp(poly_object cls, poly_rtn_i16 fn);
void poly_def_getp(poly_object cls, poly_rtn fn);
void poly_def_wait(poly_object cls, poly_rtn_obj fn);
void poly_def_tostd(poly_object cls, poly_rtn fn);
void poly_def_toalt(poly_object cls, poly_rtn fn);
void poly_def_getsz(poly_object cls, poly_rtn fn);
void poly_def_getel(poly_object cls, poly_rtn_u16 fn);
void poly_def_getel0(poly_object cls, poly_rtn fn);
void poly_def_putel(poly_object cls, poly_rtn_putel fn);
void poly_def_unget(poly_object cls, poly_rtn_int fn);
void poly_def_print(poly_object cls, poly_rtn_format fn);
void poly_def_write(poly_object cls, poly_rtn_write fn);
void poly_def_unlnk(poly_object cls, poly_rtn_obj fn);
void poly_def_pause(poly_object cls, poly_rtn fn);
void poly_def_ready(poly_object cls, poly_rtn fn);
void poly_def_block(poly_object cls, poly_rtn fn);
void poly_def_inuse(poly_object cls, poly_rtn fn);
void poly_def_isblk(poly_object cls, poly_rtn fn);
void poly_def_iscur(poly_object cls, poly_rtn fn);
void poly_def_query(poly_object cls, poly_rtn fn);
void poly_def_getrd(poly_object cls, poly_rtn fn);
void poly_def_getwr(poly_object cls, poly_rtn fn);
void poly_def_tochar(poly_object cls, poly_rtn fn);
void poly_def_tosint(poly_object cls, poly_rtn fn);
void poly_def_tolint(poly_object cls, poly_rtn fn);
void poly_def_getesz(poly_object cls, poly_rtn fn);
void poly_def_getnel(poly_object cls, poly_rtn fn);
void poly_def_getpos(poly_object cls, poly_rtn fn);
void poly_def_setpos(poly_object cls, poly_rtn_i32 fn);
void poly_def_clrerr(poly_object cls, poly_rtn fn);
void poly_def_signal(poly_object cls, poly_rtn_obj fn);
void poly_def_tousint(poly_object cls, poly_rtn fn);
/* addPNull: the operation answers its receiver and does nothing, in every form; it masks a
 * routine the class would inherit. New cannot be masked: POLY_OP_NEW, like a number outside
 * poly_op, is refused as out of range. */
void poly_def_null(poly_object cls, int op);

/* ---- Statistics and the task list ---- */

/* pStats(): one snapshot of the object system. */
typedef struct poly_stats {
  int32_t instances; /* registered: entries in the collector's ring */
  int16_t age_dcr;   /* the collector's current decrement */
  int16_t shft_val;  /* and its visit quota shift */
  uint64_t steps, visits, releases, emergency_passes, emergency_releases;
  size_t heap_budget, heap_in_use, heap_avail, heap_lowest_avail;
  unsigned long heap_allocs, heap_refused;
} poly_stats;
void poly_stats_get(poly_stats* out); /* a null out: "poly_stats_get: null record" */
/* pStatsPut(pStats(), stream): the snapshot as text, one "name value" line each. */
void poly_stats_put(poly_object stream);

/* TaskInfoOf: one slot of the kernel; TaskListPut: the table of slots 1 to the last. */
enum poly_task_state { POLY_TASK_FREE, POLY_TASK_READY, POLY_TASK_BLOCKED, POLY_TASK_RUNNING };
typedef struct poly_task_info {
  int16_t slot;
  int state; /* a poly_task_state */
  int16_t priority;
  uint64_t switches;
  size_t stack_used;
} poly_task_info;
/* 1 with *info filled, or 0 for a slot out of range, before poly_mtask_ini or a null info. */
int poly_task_info_of(int64_t slot, poly_task_info* info);
const char* poly_task_state_name(int state);
void poly_task_list_put(poly_object stream);

/* traceStart and traceStop: a trace of the run for a timeline viewer (docs/seeing-inside.md),
 * room for `events` events (0: the library's default). 1 when done, 0 when refused. */
int poly_trace_start(const char* path, size_t events);
int poly_trace_stop(void);

/* ---- The kernel ---- */

typedef void (*poly_task_fn)(void);
typedef void (*poly_task_arg_fn)(poly_object arg);

/* MTaskSlots and MTaskStack: before poly_mtask_ini; MTaskIni: 1, or 0 when set up already. */
void poly_mtask_slots(long n);
void poly_mtask_stack(long long bytes);
int poly_mtask_ini(void);
/* InstTask and InstTaskArg: 1, or 0 when every slot is in use or fn is null. */
int poly_inst_task(poly_task_fn fn, int64_t priority);                          /* int16 */
int poly_inst_task_arg(poly_task_arg_fn fn, poly_object arg, int64_t priority); /* int16 */
/* GetTask, CurTask, SlotTask, Schedule (see mtask/mtask.h). */
poly_object poly_get_task(poly_task_fn fn);
poly_object poly_cur_task(void);
poly_object poly_slot_task(int64_t slot); /* int16 */
poly_object poly_schedule(poly_object cur_task);
/* Sleep, TimeMs, SleepUntil, Sleeping (mtask/sleep.h). */
poly_object poly_sleep(poly_object cur_task, int64_t ms); /* int32 */
int64_t poly_time_ms(void);
poly_object poly_sleep_until(poly_object cur_task, int64_t until);
int poly_sleeping(poly_object thread);
/* TimedWait on a Sema4 (or what has a Sema4 part): 1 taken, 0 timed out. */
int poly_timed_wait(poly_object sema, poly_object task, int64_t ms); /* int32 */
/* QueueSend and QueueReceive: 1 through, 0 timed out or killed. */
int poly_queue_send(poly_object queue, poly_object task, const void* item, int64_t ms); /* int32 */
int poly_queue_receive(poly_object queue, poly_object task, void* buffer, int64_t ms);  /* int32 */
/* WaitAny over list[0] .. list[n-1]: the index taken, or -1. */
#define POLY_WAIT_ANY_MAX 8
int poly_wait_any(poly_object task, const poly_object* list, int n, int64_t ms); /* int32 */
/* WaitFd: the events that came, or 0 when the time ran out; WaitingFd. */
#define POLY_FD_IN 0x001
#define POLY_FD_OUT 0x004
#define POLY_FD_ERR 0x008
#define POLY_FD_HUP 0x010
#define POLY_FD_NVAL 0x020
int poly_wait_fd(poly_object self, int fd, int64_t events, int64_t ms); /* int16, int32 */
int poly_waiting_fd(poly_object thread);
/* stopInstall: SIGINT, SIGTERM and SIGHUP end the program at its next task switch. */
void poly_stop_install(void);

/* heapAlloc and heapFree: memory of a class's own, within the library's one budget. */
void* poly_heap_alloc(size_t size);
void poly_heap_free(void* block);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
