// Invariant checkers for test builds: walk the registry ring, part trees, list rings and Threads.
#include "tests/support/invariants.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "classes/dllink.h"
#include "mtask/fdwait.h"
#include "mtask/fdwait_internal.h"
#include "mtask/mtask.h"
#include "mtask/queueobj.h"
#include "mtask/queueobj_internal.h"
#include "mtask/sema4obj.h"
#include "mtask/waitany_internal.h"
#include "tests/support/collector_state.h"

namespace {

// Compares redundant records of the same state, so that a break shows up as two of them
// disagreeing. List checks rest on walk, which follows a DLLink ring and tests each forward link
// against its backward one; registry checks step through the slots from tail to head and descend
// into each entry's parts. checkThreads first proves the lists whole and only then counts where a
// task's link stands, because the counting ignores a broken ring. Liveness is tested before an
// instance's record or links are read, so the order of the tests matters.
std::string hex(const void* p) {
  char b[32];
  std::snprintf(b, sizeof b, "%p", p);
  return b;
}

// The links of a ring from its head, forward; empty with `why` set when the
// ring does not close within `limit` steps or names a dead link.
std::vector<object> walk(object head, std::size_t limit, std::string& why) {
  // An empty result is also right for a ring of the head alone, so callers must look at `why` to
  // tell it from a failure.
  std::vector<object> links;
  object at = head;
  for (;;) {
    object f = nullptr, b = nullptr;
    poly::Acc(at, &f, &b);
    // Tested before the links of f are read, since a dead instance has none to follow.
    if (!pIsInstance(f)) {
      why = "link " + hex(at) + " names a dead forward link " + hex(f);
      return {};
    }
    object ff = nullptr, fb = nullptr;
    poly::Acc(f, &ff, &fb);
    if (fb != at) {
      why = "link " + hex(f) + " does not name " + hex(at) + " as its backward link";
      return {};
    }
    // Tested after the backward link, so the head's own link back to the last element is checked
    // too.
    if (f == head) return links;
    links.push_back(f);
    // Bounds the walk when the links loop without passing the head again: with limit 2, a third
    // link ends it.
    if (links.size() > limit) {
      why = "ring of " + hex(head) + " does not close";
      return {};
    }
    at = f;
  }
}

}  // namespace

// `inst` must be live already, as its class is read at once. The recursion goes depth first and
// ends at classes with numPar 0.
std::string checkParts(object inst) {
  object cls = pInstRec(inst)->cls;
  for (int i = 0; i < pClassRec(cls)->numPar; ++i) {
    object part = pParts(inst)[i];
    std::string where = "part " + std::to_string(i) + " of " + hex(inst);
    if (!pIsInstance(part)) return where + " is not a live instance";
    // Parts stand in the order of the class's parents, so part i is compared with parent i.
    if (pInstRec(part)->cls != pParents(cls)[i]) return where + " has the wrong class";
    if (pInstRec(part)->child != inst) return where + " does not lead back to its holder";
    if (pInstRec(part)->lastAcc <= 1000) return where + " is registered";
    std::string deeper = checkParts(part);
    if (!deeper.empty()) return deeper;
  }
  return {};
}

std::string checkRegistry() {
  if (!start) return numInst == 0 ? "" : "entries without a ring";
  std::set<object> seen;
  int count = 0;
  // The range is half open and wraps, with `end` itself a usable slot: with slots 0 to 7, tail 6
  // and head 2, it visits 6, 7, 0 and 1. Tail equal to head reads as no entries.
  for (object* slot = tail; slot != head; slot = slot == end ? start : slot + 1) {
    object inst = *slot;
    std::string where = "entry " + std::to_string(count) + " (" + hex(inst) + ")";
    ++count;
    // Tested inside the loop so that a head the walk can't reach does not keep it circling.
    if (count > numInst) return "more entries than numInst";
    if (!pIsInstance(inst)) return where + " is not a live instance";
    if (!seen.insert(inst).second) return where + " appears twice";
    std::int16_t age = pInstRec(inst)->lastAcc;
    if (age > 1000 && age != 32767) return where + " has age " + std::to_string(age);
    // A registered instance that makePart made a part keeps its entry, with
    // 32767 (or 0 or less once killed), until the collector next visits it.
    if (pInstRec(inst)->child && age != 32767 && age > 0) return where + " is a part";
    std::string parts = checkParts(inst);
    if (!parts.empty()) return parts;
  }
  // Too many entries were caught in the loop, so a difference here means too few.
  if (count != numInst)
    return "numInst is " + std::to_string(numInst) + " for " + std::to_string(count) + " entries";
  return {};
}

std::string checkList(object list) {
  if (!pIsInstance(list)) return "list " + hex(list) + " is not a live instance";
  object head = getAinst(DLLink, list);
  if (!head) return "list " + hex(list) + " has no link part";
  // The count comes back in a pointer-sized value; going through 16 unsigned bits keeps 40000 from
  // being taken as -25536.
  auto numLinks = static_cast<std::size_t>(static_cast<std::uint16_t>(pVal(poly::Acc(list))));
  std::string why;
  std::vector<object> links = walk(head, numLinks, why);
  if (!why.empty()) return why;
  // walk has already refused a longer ring, so this finds one that closes too early.
  if (links.size() != numLinks)
    return "list " + hex(list) + " rings " + std::to_string(links.size()) + " links, numLinks " +
           std::to_string(numLinks);
  return {};
}

namespace {

// How many times `link` stands in the ring of `list`.
int countIn(object list, object link) {
  std::string why;
  auto n = static_cast<std::size_t>(static_cast<std::uint16_t>(pVal(poly::Acc(list))));
  int c = 0;
  for (object l : walk(getAinst(DLLink, list), n, why)) c += l == link;
  return c;
}

// A WaitAny waiter stands in no list itself; each of its stand-ins stands
// once in its own list.
std::string checkWaitAnyWaiter(const std::string& who, object t, int ownLinkStands) {
  if (ownLinkStands != 0) return who + " waits in a WaitAny but stands in a list itself";
  object lists[waitAnyMax], standIns[waitAnyMax];
  // The two arrays run in parallel: standIns[k] belongs in lists[k], and only the first n entries
  // are filled.
  int n = waitAnyStandIns(t, lists, standIns);
  for (int k = 0; k < n; ++k)
    if (countIn(lists[k], standIns[k]) != 1)
      return who + " waits in a WaitAny but its stand-in " + std::to_string(k) +
             " is not once in its list";
  return {};
}

// Every WaitAny stand-in in the list belongs to a task still waiting there.
std::string checkStandIns(object list) {
  std::string why;
  auto n = static_cast<std::size_t>(static_cast<std::uint16_t>(pVal(poly::Acc(list))));
  for (object l : walk(getAinst(DLLink, list), n, why))
    if (waitAnyIsStandIn(pOutermost(l)) && !waitAnyOwner(l))
      return "a WaitAny stand-in of no waiting task in list " + hex(list);
  return why;
}

std::string checkThread(object t, std::initializer_list<object> waitLists) {
  object link = getAinst(DLLink, t);
  bool used = poly::InUse(t) != nullptr;
  bool blocked = poly::IsBlk(t) != nullptr;
  bool current = poly::IsCur(t) != nullptr;
  int inReady = 0, inOwnQueue = 0, waiting = 0;
  // A priority past the last queue is queued in the last.
  auto prio = std::min<std::size_t>(pVal(poly::GetP(t)), taskPriorities - 1);
  for (std::size_t p = 0; p < taskPriorities; ++p) {
    int c = countIn(taskSys[p], link);
    inReady += c;
    // Both counts are needed: a task in the wrong queue gives inReady 1 but inOwnQueue 0.
    if (p == prio) inOwnQueue = c;
  }
  for (object w : waitLists)
    if (w) waiting += countIn(w, link);
  std::string who = "Thread " + hex(t);
  // Must come before the other blocked states: the task's own link stands nowhere, which the plain
  // blocked case below would report.
  if (blocked && waitAnyWaiting(t)) return checkWaitAnyWaiter(who, t, inReady + waiting);
  if (!used || current) {
    if (blocked && !used) return who + " is blocked but not in use";
    if (inReady + waiting != 0) return who + " stands in a list while free or running";
  } else if (blocked && Sleeping(t)) {
    if (inReady + waiting != 0) return who + " sleeps but stands in a list";
  } else if (blocked && WaitingFd(t)) {
    if (inReady + waiting != 0) return who + " waits for a descriptor but stands in a list";
  } else if (blocked) {
    if (waiting != 1 || inReady != 0) return who + " is blocked but not in exactly one wait list";
  } else if (inOwnQueue != 1 || inReady != 1 || waiting != 0) {
    return who + " is ready but not once in the queue of its priority";
  }
  return {};
}

}  // namespace

std::string checkThreads(std::initializer_list<object> threads,
                         std::initializer_list<object> waitLists) {
  // Lists come before tasks, because checkThread's counts mean something only on whole rings.
  for (object q : taskSys) {
    std::string why = checkList(q);
    if (!why.empty()) return "ready queue: " + why;
  }
  for (object w : waitLists) {
    if (!w) continue;
    std::string why = checkList(w);
    // Runs only on a list that passed, so its own walk is not expected to fail.
    if (why.empty()) why = checkStandIns(w);
    if (!why.empty()) return "wait list: " + why;
  }
  if (const char* why = fdWaitsBroken()) return why;
  for (object t : threads) {
    std::string why = checkThread(t, waitLists);
    if (!why.empty()) return why;
  }
  return {};
}

std::string checkQueue(object queue) {
  if (!pIsInstance(queue) || pInstRec(queue)->cls != Queue.h)
    return "queue " + hex(queue) + " is not a live Queue";
  long held = static_cast<long>(pVal(poly::GetSz(queue)));
  long capacity = static_cast<long>(pVal(poly::GetNel(queue)));
  if (held < 0 || held > capacity)
    return "queue holds " + std::to_string(held) + " of " + std::to_string(capacity);
  // One of the queue's two waiting rooms with the condition that allows waiting there. With
  // capacity 3, holding 3 lets senders wait, holding 0 lets receivers wait, and holding 1 or 2
  // lets neither.
  struct Room {
    const char* name;
    object sema;
    bool mayWait;  // the one state in which its tasks may wait
  };
  for (Room r : {Room{"senders", queueSenders(queue), held == capacity},
                 Room{"receivers", queueReceivers(queue), held == 0}}) {
    std::string where = std::string("queue's ") + r.name;
    if (!pIsInstance(r.sema) || pInstRec(r.sema)->cls != Sema4.h) return where + " is no Sema4";
    // The count is returned as a pointer-sized value, so 0 compares equal to nullptr.
    if (poly::Query(r.sema) != nullptr) return where + " count is not 0";
    std::string why = checkList(r.sema);
    if (!why.empty()) return where + ": " + why;
    // Here Acc gives the number of waiting links, the same figure checkList compared with the
    // ring.
    if (!r.mayWait && poly::Acc(r.sema) != nullptr)
      return where + " wait while it holds " + std::to_string(held);
  }
  // Items received for WaitAny waiters lie outside the ring, one a slot.
  if (queueHeldCount(queue) != queueHeldSlots(queue))
    return "queue counts " + std::to_string(queueHeldCount(queue)) + " items held, its slots " +
           std::to_string(queueHeldSlots(queue));
  return {};
}
