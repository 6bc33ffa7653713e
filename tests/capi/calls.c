/* The C side of the C interface's tests: every call here is made from C11, through poly_c.h. */
#include "tests/capi/calls.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Defines four classes in C on top of the library's C interface, then runs the library's
   operations and its kernel from C so that the results can be compared as text. c_init passes the
   installers to poly_init_with; each installer makes one of these class objects, so the
   constructors and scenarios that use them need c_init first. For each class, a make routine
   builds the parent parts and sets up the instance, and an own routine enters the class's methods.
   The scenarios from c_values to c_seeing fill a caller's buffer, while c_kernel_run prints to
   standard output and ends the process from inside a task. */
poly_object c_Label, c_Counter, c_Gauge, c_Probe;

/* A log of lines in the caller's buffer. */
struct log {
  /* Where the next line starts: on the terminating zero of what is already written. */
  char* at;
  /* Bytes from at to the end of the buffer, with the terminating zero's place included. */
  size_t left;
};
static void line(struct log* l, const char* format, ...) __attribute__((format(printf, 2, 3)));
/* Appends one line and moves the log past it. With 10 bytes left, "abc" takes 3 and the newline 1,
   which leaves 6 for the zero and later lines. A text of 12 characters is cut to 9 without a
   newline, and later lines then add nothing. */
static void line(struct log* l, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int k = vsnprintf(l->at, l->left, format, ap);
  va_end(ap);
  /* vsnprintf answers the length the whole text would have had, so k can reach or pass left when
     the text was cut. The log may then advance only to the zero, at left - 1; with no bytes left
     it stays where it is. */
  if (k < 0 || (size_t)k >= l->left) k = l->left ? (int)l->left - 1 : 0;
  l->at += k;
  l->left -= (size_t)k;
  /* The newline needs two bytes, its own and one for the new zero; a single byte left already
     holds the zero. */
  if (l->left > 1) {
    *l->at++ = '\n';
    *l->at = 0;
    l->left--;
  }
}

/* Hands on the address held in an answer without copying the text, so the text must still stand
   when it is formatted. */
static const char* text_of(poly_object o) { return (const char*)poly_ptr(o); }

/* Each class keeps how many it made in its class variables. */
struct made {
  int32_t made;
};
/* The make routines call this last, after their parts exist, so a failed construction is not
   counted for its class. A Gauge raises the Label's count too, because its first part is a Label
   made through poly_new_own. */
static void count_made(poly_object cls) { ((struct made*)poly_class_vars(cls))->made++; }
int32_t c_made(poly_object cls) { return ((struct made*)poly_class_vars(cls))->made; }

/* ---- Label: a String that writes itself in brackets ---- */

struct label_vars {
  int32_t puts; /* Puts made by its Put */
};
/* Here args is the text itself, not a structure as for Counter and Gauge. Answers 0 when the
   String part could not be made, else 1. */
static int label_make(poly_object self, void* vars, const void* args) {
  (void)self;
  (void)vars;
  if (!poly_new_string((const char*)args)) return 0;
  count_made(c_Label);
  return 1;
}
/* Counts before printing, so the first Put shows #1. For a Gauge, self is its Label part, and the
   count is kept in that part's variables. */
static poly_object label_put(poly_object self, poly_object stream) {
  struct label_vars* v = poly_inst_vars(self);
  v->puts++;
  return poly_print(stream, "[%s #%ld]", text_of(poly_acc(self)), (long)v->puts);
}
static void label_own(poly_object cls) {
  poly_def_put(cls, label_put);
  /* A masked Get answers the object it ran on, which c_own checks through a Gauge. */
  poly_def_null(cls, POLY_OP_GET);
}

/* ---- Counter: a String and an LInt, stepping ---- */

struct counter_vars {
  int32_t step;
};
/* c_new_counter keeps this on its own stack, so counter_make has to take the values out before it
   returns. */
struct counter_args {
  const char* label;
  int32_t start, step;
};
/* Goes to the LInt part by class, because a Counter also has a String part that answers Acc with
   its text. */
static int32_t value_of(poly_object self) {
  return *(int32_t*)poly_ptr(poly_acc(poly_part(poly_LInt, self)));
}
/* Makes the parts in the order in which install_counter lists the parents; a null from the String
   stops before the LInt is made. */
static int counter_make(poly_object self, void* vars, const void* args) {
  const struct counter_args* a = args;
  (void)self;
  ((struct counter_vars*)vars)->step = a->step;
  if (!poly_new_string(a->label) || !poly_new_lint(a->start)) return 0;
  count_made(c_Counter);
  return 1;
}
/* Stores the new value in the LInt part and answers the same number: from 0 with step 3, the first
   call gives 3 and the second 6. */
static poly_object counter_next(poly_object self) {
  int32_t v = value_of(self) + ((struct counter_vars*)poly_inst_vars(self))->step;
  poly_set(poly_part(poly_LInt, self), v);
  return poly_num(v);
}
static void counter_own(poly_object cls) { poly_def_next(cls, counter_next); }

/* ---- Gauge: a Label, an LInt and a Sema4; its Put is the Label's ---- */

struct gauge_vars {
  /* Used twice: as the starting count of the Sema4 part and as the amount gauge_next adds to its
     answer. */
  int16_t units;
};
struct gauge_args {
  const char* label;
  int32_t start;
  int16_t units;
};
static int gauge_make(poly_object self, void* vars, const void* args) {
  const struct gauge_args* a = args;
  (void)self;
  ((struct gauge_vars*)vars)->units = a->units;
  /* The label goes to label_make as its args, so it must be plain text and not a structure. */
  if (!poly_new_own(c_Label, a->label) || !poly_new_lint(a->start) || !poly_new_sema4(a->units))
    return 0;
  count_made(c_Gauge);
  return 1;
}
/* Next: one step up, and answers the value plus the units it was made with. */
static poly_object gauge_next(poly_object self) {
  poly_object n = poly_part(poly_LInt, self);
  int32_t v = *(int32_t*)poly_ptr(poly_acc(n)) + 1;
  poly_set(n, v);
  /* The units go into the answer only. With start 10 and 2 units, 11 is stored and 13 answered, so
     repeated calls do not pile the units up in the LInt. */
  return poly_num(v + ((struct gauge_vars*)poly_inst_vars(self))->units);
}
static void gauge_own(poly_object cls) { poly_def_next(cls, gauge_next); }

/* ---- Probe: no parent, a routine of every argument shape, each noting what it got ---- */

struct probe_vars {
  /* Holds the latest note only; each one overwrites the one before. */
  char log[96];
};
static int probe_make(poly_object self, void* vars, const void* args) {
  (void)self;
  (void)args;
  strcpy(((struct probe_vars*)vars)->log, "made");
  count_made(c_Probe);
  return 1;
}
static poly_object note(poly_object self, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* Answers self, so that a routine can note its call and give its answer in one expression. A text
   longer than 95 characters is cut. */
static poly_object note(poly_object self, const char* format, ...) {
  struct probe_vars* v = poly_inst_vars(self);
  va_list ap;
  va_start(ap, format);
  vsnprintf(v->log, sizeof v->log, format, ap);
  va_end(ap);
  return self;
}
static poly_object p_set(poly_object self, int32_t v) { return note(self, "Set %ld", (long)v); }
/* Gives the two links different numbers, so that a caller can tell if they came back exchanged. */
static poly_object p_acc(poly_object self, poly_object* f, poly_object* b) {
  *f = poly_num(1);
  *b = poly_num(2);
  return note(self, "Acc links");
}
static poly_object p_add(poly_object self, const char* s) { return note(self, "Add %s", s); }
static poly_object p_resz(poly_object self, uint16_t n) { return note(self, "ReSz %u", n); }
static poly_object p_putc(poly_object self, int c) { return note(self, "Putc %d", c); }
static poly_object p_gets(poly_object self, char* d, int16_t max) {
  strcpy(d, "got");
  return note(self, "Gets %d", max);
}
/* The arguments arrive as a va_list, which note cannot take, so they are formatted here first. The
   result goes on through %s, so a percent sign in it is not read as a format again. */
static poly_object p_print(poly_object self, const char* format, va_list ap) {
  char text[64];
  vsnprintf(text, sizeof text, format, ap);
  return note(self, "Print %s", text);
}
static poly_object p_read(poly_object self, void* ptr, uint16_t size, uint16_t n) {
  /* The cast widens the product before it is formed: 65535 x 65535 would not fit the int that both
     factors are promoted to. */
  memset(ptr, 'r', (size_t)size * n);
  return note(self, "Read %u x %u", size, n);
}
/* The precision limits the text to size x n bytes, so the data need not end in a zero: 2 x 3 shows
   at most six characters. */
static poly_object p_write(poly_object self, const void* ptr, uint16_t size, uint16_t n) {
  return note(self, "Write %u x %u: %.*s", size, n, (int)(size * n), (const char*)ptr);
}
static poly_object p_putel(poly_object self, uint16_t el, const void* item) {
  return note(self, "PutEl %u %s", el, (const char*)item);
}
static poly_object p_setp(poly_object self, int16_t p) { return note(self, "SetP %d", p); }
static poly_object p_getel(poly_object self, uint16_t el) { return note(self, "GetEl %u", el); }
static poly_object p_unget(poly_object self, int c) { return note(self, "UnGet %d", c); }
static poly_object p_wait(poly_object self, poly_object task) {
  return note(self, "Wait %ld", (long)poly_val(task));
}
static poly_object p_setpos(poly_object self, int32_t pos) {
  return note(self, "SetPos %ld", (long)pos);
}
/* Answers a character number, where the other Probe routines answer self. */
static poly_object p_getc(poly_object self) {
  note(self, "Getc");
  return poly_num('x');
}
static void probe_own(poly_object cls) {
  poly_def_set(cls, p_set);
  poly_def_acc_links(cls, p_acc);
  poly_def_add_text(cls, p_add);
  poly_def_resz(cls, p_resz);
  poly_def_putc(cls, p_putc);
  poly_def_gets(cls, p_gets);
  poly_def_print(cls, p_print);
  poly_def_read(cls, p_read);
  poly_def_write(cls, p_write);
  poly_def_putel(cls, p_putel);
  poly_def_setp(cls, p_setp);
  poly_def_getel(cls, p_getel);
  poly_def_unget(cls, p_unget);
  poly_def_wait(cls, p_wait);
  poly_def_setpos(cls, p_setpos);
  poly_def_getc(cls, p_getc);
}

static void install_label(void) {
  poly_class_make(&c_Label, "Label", sizeof(struct made), sizeof(struct label_vars), &poly_String,
                  1, label_make, label_own);
}
static void install_counter(void) {
  poly_object parents[] = {poly_String, poly_LInt};
  poly_class_make(&c_Counter, "Counter", sizeof(struct made), sizeof(struct counter_vars), parents,
                  2, counter_make, counter_own);
}
static void install_gauge(void) {
  /* Reads c_Label when it runs, so install_label must have filled it by then. */
  poly_object parents[] = {c_Label, poly_LInt, poly_Sema4};
  poly_class_make(&c_Gauge, "Gauge", sizeof(struct made), sizeof(struct gauge_vars), parents, 3,
                  gauge_make, gauge_own);
}
static void install_probe(void) {
  poly_class_make(&c_Probe, "Probe", sizeof(struct made), sizeof(struct probe_vars), NULL, 0,
                  probe_make, probe_own);
}

void c_init(void) {
  /* Label has to stand before Gauge, which takes c_Label as a parent. */
  poly_installer installers[] = {install_label, install_counter, install_gauge, install_probe};
  poly_init_with(installers, sizeof installers / sizeof installers[0]);
}

poly_object c_new_label(const char* text) { return poly_new_own(c_Label, text); }
poly_object c_new_counter(const char* label, int32_t start, int32_t step) {
  struct counter_args a = {label, start, step};
  return poly_new_own(c_Counter, &a);
}
poly_object c_new_gauge(const char* label, int32_t start, int16_t units) {
  struct gauge_args a = {label, start, units};
  return poly_new_own(c_Gauge, &a);
}
poly_object c_new_probe(void) { return poly_new_own(c_Probe, NULL); }
/* Points into the Probe's own variables, so the text changes with the next operation that notes
   something. */
const char* c_probe_log(poly_object probe) {
  return ((struct probe_vars*)poly_inst_vars(probe))->log;
}

/* ---- The library's operations from C ---- */

void c_values(char* buf, size_t n) {
  struct log l = {buf, n};
  poly_object i = poly_new_lint(-42);
  line(&l, "LInt %s", text_of(poly_tostd(i)));
  poly_set(i, 2147483647);
  line(&l, "LInt hex %s", text_of(poly_toalt(i)));
  line(&l, "LInt size %ld", (long)poly_val(poly_getesz(i)));
  poly_object s = poly_new_string("abc");
  line(&l, "String %s %ld", text_of(poly_acc(s)), (long)poly_val(poly_getsz(s)));
  line(&l, "Add answers itself %d", poly_add_text(s, "def") == s);
  line(&l, "String %s %ld", text_of(poly_acc(s)), (long)poly_val(poly_getsz(s)));
  poly_set_text(s, "xy");
  line(&l, "String %s", text_of(poly_acc(s)));
  line(&l, "String null text %d", poly_set_text(s, NULL) == NULL);
  poly_object d = poly_new_dyn(10);
  line(&l, "Dyn %ld", (long)poly_val(poly_getsz(d)));
  d = poly_resz(d, 20); /* a value never grows in place: ReSz answers the new Dyn */
  line(&l, "Dyn %ld", (long)poly_val(poly_getsz(d)));
  poly_object a = poly_new_array(4, 2);
  /* 513 is 2 * 256 + 1, so its two bytes differ: an element stored by half or with its bytes
     exchanged would read back as another number. */
  int16_t v = 513;
  poly_putel(a, 3, &v);
  long nel = (long)poly_val(poly_getnel(a)), esz = (long)poly_val(poly_getesz(a));
  int16_t at3 = *(int16_t*)poly_ptr(poly_getel(a, 3));
  /* The Array has four elements, so 3 is the last index and 4 the first one outside. */
  line(&l, "Array %ld x %ld, [3] %d, [4] %s", nel, esz, at3, poly_getel(a, 4) ? "there" : "null");
}

void c_streams(char* buf, size_t n) {
  struct log l = {buf, n};
  FILE* f = tmpfile();
  poly_object st = poly_new_stdstrm(f);
  poly_print(st, "%d-%s\n", 7, "x");
  poly_puts(st, "line\n");
  poly_putc(st, 'z');
  /* The file now holds "7-x", "line" and a single z. Going back to the start is also what C asks
     for between writing and reading the same FILE. */
  poly_setpos(st, 0);
  char text[32];
  line(&l, "Gets %s", text_of(poly_gets(st, text, sizeof text)));
  int k = 0;
  /* The next text is "line", where %d finds no number: k keeps its 0 and the l stays in the
     stream, so the Read below gets all five bytes of that line. */
  line(&l, "Scan %ld %d", (long)poly_val(poly_scan(st, "%d", &k)), k);
  unsigned char bytes[5] = {0};
  /* The five bytes have no terminating zero, hence the precision in the format. */
  line(&l, "Read %ld %.5s", (long)poly_val(poly_read(st, bytes, 1, 5)), (const char*)bytes);
  line(&l, "Getc %c", (int)poly_val(poly_getc(st)));
  line(&l, "Getc at end %d", poly_getc(st) == POLY_MINUS_ONE);
  /* Comes after the end was met: a character pushed back can be read again even there. */
  line(&l, "UnGet %c", (int)poly_val(poly_unget(st, 'q')));
  line(&l, "Getc %c", (int)poly_val(poly_getc(st)));
  poly_object arr = poly_new_array(4, 1);
  for (int c = 'a'; c < 'f'; ++c) poly_putc(arr, c);
  poly_setpos(arr, 1);
  /* Taken before the call to line, because C leaves the order of arguments open and the Getc there
     moves the position. */
  long pos = (long)poly_val(poly_getpos(arr));
  line(&l, "Array pos %ld getc %c", pos, (int)poly_val(poly_getc(arr)));
  line(&l, "Array outside %d", poly_setpos(arr, 9) == NULL);
  poly_object p = poly_new_pipe(16);
  poly_puts(poly_getwr(p), "through\n");
  poly_setpos(poly_getrd(p), 0); /* the two streams share the pipe's position */
  line(&l, "Pipe %s", text_of(poly_gets(poly_getrd(p), text, sizeof text)));
  poly_kill(p);
  fclose(f);
}

void c_lists(char* buf, size_t n) {
  struct log l = {buf, n};
  poly_object list = poly_new_dllist();
  poly_object a = poly_new_dllink(NULL, NULL), b = poly_new_dllink(NULL, NULL);
  poly_add(list, a);
  poly_ins(list, b);
  line(&l, "count %ld", (long)poly_val(poly_acc(list)));
  /* Kept apart from the Next below, which moves the list's position; as two arguments of one call
     they could run in either order. */
  int first = poly_look(list) == b;
  line(&l, "look b %d next a %d", first, poly_next(list) == a);
  line(&l, "prev b %d", poly_prev(list) == b);
  poly_object f = NULL, k = NULL;
  line(&l, "links of a %d", poly_acc_links(a, &f, &k) == a);
  /* A link refers to the DLLink part of its neighbour, so the comparison is with that part of b. */
  line(&l, "a's back link is b's %d", k == poly_part(poly_DLLink, b));
  /* Must be done before the Rmv, as both change the list: with b out, a is the one left to remove. */
  int unlinked = poly_unlnk(list, b) == POLY_MINUS_ONE;
  line(&l, "unlnk %d rmv a %d", unlinked, poly_rmv(list) == a);
  line(&l, "empty %ld", (long)poly_val(poly_acc(list)));
  poly_kill(a);
  poly_kill(b);
  poly_kill(list);
  line(&l, "killed alive %d", poly_alive(list));
}

void c_own(char* buf, size_t n) {
  struct log l = {buf, n};
  FILE* f = tmpfile();
  poly_object out = poly_new_stdstrm(f);
  poly_object c = c_new_counter("apples", 0, 3);
  poly_object g = c_new_gauge("gauge", 10, 2);
  /* The answer 3 is dropped; the line below reports the second step. */
  poly_next(c);
  line(&l, "counter next %ld", (long)poly_val(poly_next(c)));
  line(&l, "counter label size %ld", (long)poly_val(poly_getsz(c)));
  line(&l, "gauge next %ld", (long)poly_val(poly_next(g)));
  line(&l, "gauge units %ld", (long)poly_val(poly_query(g)));
  poly_put(g, out);
  poly_put(g, out);
  /* The mask is the Label's: it answers the Gauge's Label part, on which it runs. */
  line(&l, "gauge get masked %d", poly_get(g, out) == poly_part(c_Label, g));
  poly_setpos(out, 0);
  char text[64] = "";
  /* Neither Put ends its line, so one Gets takes both: "[gauge #1][gauge #2]". */
  poly_gets(out, text, sizeof text);
  line(&l, "gauge put %s", text);
  poly_kill(g);
  fclose(f);
}

/* polyDescribe and the statistics as text, through a StdStrm over a temporary file. */
void c_seeing(char* buf, size_t n) {
  FILE* f = tmpfile();
  poly_object st = poly_new_stdstrm(f);
  poly_describe(st);
  poly_stats_put(st);
  rewind(f);
  /* Leaves one byte for the zero, so n must be at least 1. */
  size_t got = fread(buf, 1, n - 1, f);
  buf[got] = 0;
  fclose(f);
}

/* ---- One call each ---- */

poly_object c_getsz(poly_object r) { return poly_getsz(r); }
poly_object c_look(poly_object r) { return poly_look(r); }
poly_object c_next(poly_object r) { return poly_next(r); }
poly_object c_set_num(poly_object r, int64_t v) { return poly_set(r, v); }
poly_object c_put(poly_object r, poly_object stream) { return poly_put(r, stream); }
poly_object c_new_own(poly_object cls) { return poly_new_own(cls, NULL); }
void* c_inst_vars(poly_object r) { return poly_inst_vars(r); }
void* c_class_vars(poly_object cls) { return poly_class_vars(cls); }
int c_queue_send(poly_object q, const void* item) { return poly_queue_send(q, NULL, item, 0); }
int c_wait_any_null(void) { return poly_wait_any(NULL, NULL, 1, 0); }
poly_object c_new_dyn(int64_t size) { return poly_new_dyn(size); }
poly_object c_new_lint(int64_t v) { return poly_new_lint(v); }
poly_object c_new_string(const char* s) { return poly_new_string(s); }
poly_object c_puts(poly_object r, const char* s) { return poly_puts(r, s); }
poly_object c_resz(poly_object r, int64_t size) { return poly_resz(r, size); }
poly_object c_gets(poly_object r, char* d, int64_t max) { return poly_gets(r, d, max); }
poly_object c_new_sema4(int64_t v) { return poly_new_sema4(v); }
/* Gives c_inst_task a routine to name; it has no work of its own. */
static void idle_task(void) {}
int c_inst_task(int64_t priority) { return poly_inst_task(idle_task, priority); }
poly_object c_sleep(int64_t ms) { return poly_sleep(NULL, ms); }
/* Runs the Probe's installer outside poly_init_with, with c_Probe as its target again. */
void c_class_make_late(void) { install_probe(); }
void c_def_null(poly_object cls, int op) { poly_def_null(cls, op); }
void c_def_put_null(poly_object cls) { poly_def_put(cls, NULL); }
int c_wait_fd(int64_t events) { return poly_wait_fd(NULL, 0, events, 0); }

/* ---- The kernel ---- */

static poly_object out_k, queue_k, sema_k, sema_a, sema_b, sema_c;
/* The producer writes one byte to fds[1], for which the consumer waits at fds[0]. */
static int fds[2];

static void k_producer(void);
static void k_consumer(void);
static void k_waiter(void);

/* Sends three numbers through a queue with room for one, so it depends on the consumer to go on.
   Then it supplies, in turn, the two events the consumer waits for: the signal on sema_b and the
   byte in the pipe. */
static void k_producer(void) {
  poly_object self = poly_get_task(k_producer);
  for (int32_t i = 1; i <= 3; ++i) {
    poly_queue_send(queue_k, self, &i, -1);
    poly_print(out_k, "sent %ld\n", (long)i);
  }
  /* The consumer's timed wait comes first whatever the machine's pace: the
     sleep starts once it is over. */
  poly_wait(sema_c, self);
  poly_sleep(self, 2);
  poly_print(out_k, "producer slept, signals b\n");
  poly_signal(sema_b, self);
  /* Status 3 tells this failure from that of pipe in c_kernel_run, which exits with 2. */
  if (write(fds[1], "!", 1) != 1) exit(3);
}

static void k_consumer(void) {
  poly_object self = poly_get_task(k_consumer);
  for (int k = 0; k < 3; ++k) {
    int32_t v = 0;
    poly_queue_receive(queue_k, self, &v, -1);
    poly_print(out_k, "received %ld\n", (long)v);
  }
  /* Nothing signals sema_k, which starts at 0, so this wait can end only by its time limit. */
  poly_print(out_k, "timed wait %d\n", poly_timed_wait(sema_k, self, 1));
  poly_signal(sema_c, self);
  poly_object list[] = {sema_a, sema_b};
  /* The producer signals sema_b and nothing signals sema_a, so it is the second entry of the list
     that ends this wait. */
  poly_print(out_k, "wait any %d\n", poly_wait_any(self, list, 2, -1));
  int ev = poly_wait_fd(self, fds[0], POLY_FD_IN, 1000);
  poly_print(out_k, "wait fd readable %d\n", (ev & POLY_FD_IN) != 0);
  poly_print(out_k, "task states: %s %s\n", poly_task_state_name(POLY_TASK_RUNNING),
             poly_task_state_name(POLY_TASK_FREE));
  poly_task_info info;
  poly_print(out_k, "slot 2 info %d, slot 99 %d\n", poly_task_info_of(2, &info),
             poly_task_info_of(99, &info));
  /* The child's end: what the test's own frames still hold is no leak of ours. */
  fflush(stdout);
  /* Ends the whole process from within the task, without exit handlers and without writing out
     buffered output, which is why stdout is flushed first. */
  _Exit(0);
}

/* The most urgent task, handed its object: a sleep to a time already reached is a Pause. */
static void k_arg(poly_object arg) {
  poly_object self = poly_cur_task();
  poly_print(out_k, "arg task got %ld\n", (long)poly_val(arg));
  poly_sleep_until(self, poly_time_ms());
  poly_print(out_k, "arg task sleeping %d after its sleep\n", poly_sleeping(self));
}

/* Never runs past its first wait: shows the task list's blocked state. */
static void k_waiter(void) { poly_wait(sema_a, poly_get_task(k_waiter)); }

/* Needs a process of its own, since k_consumer ends it with status 0. The stream, queue,
   semaphores and pipe are made before any task that uses them is started. */
void c_kernel_run(void) {
  out_k = poly_new_stdstrm(stdout);
  poly_make_perm(out_k);
  queue_k = poly_new_queue(1, sizeof(int32_t));
  sema_k = poly_new_sema4(0);
  sema_a = poly_new_sema4(0);
  sema_b = poly_new_sema4(0);
  sema_c = poly_new_sema4(0);
  if (pipe(fds) != 0) exit(2);
  poly_mtask_ini();
  poly_inst_task(k_producer, 1);
  poly_inst_task(k_consumer, 2);
  poly_inst_task(k_waiter, 3);
  /* Made last but with priority 0, the most urgent of the four. */
  poly_inst_task_arg(k_arg, poly_num(7), 0);
  poly_schedule(NULL);
}
