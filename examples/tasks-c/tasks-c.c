/* A producer task and a consumer task in C, over a Queue: each item is a small record copied
 * into the queue and out of it. */
#include <poly/capi/poly_c.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static poly_object out;   /* standard output */
static poly_object items; /* the queue between the two tasks */

enum { last_item = 5, queue_capacity = 2 };

/* What travels through the queue; a value of 0 says there is no more. */
struct item {
  int32_t number;
  int32_t square;
};

static void producer(void);
static void consumer(void);

static void producer(void) {
  poly_object self = poly_get_task(producer);
  for (int32_t i = 1; i <= last_item + 1; ++i) {
    struct item it = {i <= last_item ? i : 0, i <= last_item ? i * i : 0};
    /* Waits while the queue is full (-1: as long as it takes). */
    poly_queue_send(items, self, &it, -1);
    if (it.number) poly_print(out, "producer (priority 1) sent %ld\n", (long)it.number);
  }
  /* Returning ends the task. */
}

static void consumer(void) {
  poly_object self = poly_get_task(consumer);
  for (;;) {
    struct item it;
    poly_queue_receive(items, self, &it, -1); /* waits while the queue is empty */
    if (!it.number) break;
    poly_print(out, "consumer (priority 2) got %ld, its square %ld\n", (long)it.number,
               (long)it.square);
  }
  poly_puts(out, "consumer: no more, done\n");
  exit(0); /* nothing returns to main once the tasks run */
}

int main(void) {
  poly_init();
  out = poly_new_stdstrm(stdout);
  poly_make_perm(out);
  /* A Queue has a Kill of its own: it lives until killed. */
  items = poly_new_queue(queue_capacity, sizeof(struct item));

  poly_mtask_ini();
  poly_inst_task(producer, 1); /* the more urgent */
  poly_inst_task(consumer, 2);
  poly_schedule(NULL); /* hands the processor over for good */
  return 0;
}
