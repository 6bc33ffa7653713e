// The Objective-C peer of figure 1: a class of one method, called in a loop through the GNU
// runtime's message send (objc_msg_lookup, then the method found).
#import <objc/Object.h>
#import <objc/runtime.h>

@interface PeerCounter : Object {
  long v;
}
- (long)size;
- (void)setSize:(long)x;
@end

@implementation PeerCounter
- (long)size {
  return v;
}
- (void)setSize:(long)x {
  v = x;
}
@end

long peerObjcSends(long n);

static id counter;

long peerObjcSends(long n) {
  if (!counter) {
    counter = class_createInstance(objc_getClass("PeerCounter"), 0);
    [counter setSize:4];
  }
  id receiver = counter;
  long sum = 0;
  for (long i = 0; i < n; ++i) {
    // The receiver goes through a register the compiler must assume changed,
    // as ours goes through memory: nothing of the send is hoisted.
    __asm__ volatile("" : "+r"(receiver));
    sum += [receiver size];
  }
  return sum;
}
