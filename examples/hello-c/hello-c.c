/* The greeting and a class of the program's own, in C: a labelled counter that is both a String
 * (its label) and an LInt (its value), with routines written as plain C functions. */
#include <poly/capi/poly_c.h>

#include <stdint.h>
#include <stdio.h>

static poly_object Counter; /* the class handle, set when the class is made */

/* One set for the whole class, and one per counter (after its two parts). */
struct cls_vars {
  int32_t made;
};
struct inst_vars {
  int32_t step;
};

/* What poly_new_own hands the make routine. */
struct counter_args {
  const char* label;
  int32_t start, step;
};

/* The value lives in the LInt part; Acc on that part gives its address. */
static int32_t value_of(poly_object self) {
  return *(int32_t*)poly_ptr(poly_acc(poly_part(poly_LInt, self)));
}

/* Acc on the counter itself reaches the label: the String side comes first. */
static const char* label_of(poly_object self) { return (const char*)poly_ptr(poly_acc(self)); }

/* New: part 0 (String), then part 1 (LInt), parents in order; 0 when one is refused. */
static int counter_make(poly_object self, void* vars, const void* args) {
  const struct counter_args* a = args;
  ((struct inst_vars*)vars)->step = a->step;
  (void)self;
  if (!poly_new_string(a->label) || !poly_new_lint(a->start)) return 0;
  ((struct cls_vars*)poly_class_vars(Counter))->made++;
  return 1;
}

/* Advances the count by the step. Answers the new value as a number. */
static poly_object counter_next(poly_object self) {
  int32_t v = value_of(self) + ((struct inst_vars*)poly_inst_vars(self))->step;
  poly_set(poly_part(poly_LInt, self), v);
  return poly_num(v);
}

/* "label: value" and a line end on the stream. Answers -1 when written, null when not. */
static poly_object counter_put(poly_object self, poly_object stream) {
  poly_object n = poly_print(stream, "%s: %ld\n", label_of(self), (long)value_of(self));
  return n == POLY_MINUS_ONE ? NULL : POLY_MINUS_ONE;
}

static void counter_own(poly_object cls) {
  poly_def_next(cls, counter_next);
  poly_def_put(cls, counter_put);  /* masks the String's Put, which writes the label alone */
  poly_def_null(cls, POLY_OP_GET); /* a label is fixed: reading a line into it does nothing */
}

static void counter_install(void) {
  poly_object parents[] = {poly_String, poly_LInt};
  poly_class_make(&Counter, "Counter", sizeof(struct cls_vars), sizeof(struct inst_vars), parents,
                  2, counter_make, counter_own);
}

int main(void) {
  poly_installer installers[] = {counter_install};
  poly_init_with(installers, 1);
  poly_object out = poly_new_stdstrm(stdout);
  poly_make_perm(out);
  poly_put(poly_new_string("Hello World from C!\n"), out);

  struct counter_args a = {"apples", 0, 1}, p = {"pears", 10, 5};
  poly_object apples = poly_new_own(Counter, &a);
  poly_object pears = poly_new_own(Counter, &p);
  poly_make_perm(apples); /* counters have no Kill of their own: keep them from the collector */
  poly_make_perm(pears);

  poly_put(apples, out);
  for (int i = 0; i < 3; ++i) poly_next(apples);
  poly_put(apples, out);
  poly_print(out, "pears step to %ld\n", (long)poly_val(poly_next(pears)));
  poly_put(pears, out);

  /* Inherited routines run on the part that owns them. */
  poly_print(out, "the label \"%s\" is %ld characters long\n", label_of(pears),
             (long)poly_val(poly_getsz(pears)));
  poly_print(out, "pears in hex: %s\n", (const char*)poly_ptr(poly_toalt(pears)));
  poly_print(out, "Get on a counter %s\n",
             poly_get(apples, out) == apples ? "does nothing" : "read a line");
  poly_print(out, "%ld counters made\n", (long)((struct cls_vars*)poly_class_vars(Counter))->made);
  return 0;
}
