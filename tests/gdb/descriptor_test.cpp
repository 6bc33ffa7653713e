// The debugger's descriptor against the library's own accessors: every offset and address it
// gives reaches what the operations and accessors reach, so that poly.py reads the right bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "core/debuginfo_internal.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "core/stats.h"
#include "mtask/mtask.h"
#include "mtask/tasklist.h"
#include "mtask/thread.h"
#include "platform/taskstack.h"
#include "tests/support/child.h"

namespace {

// Reads memory only through the addresses, offsets and strides that the descriptor publishes, and
// compares each value with what the library's accessors return for the same thing. The small
// helpers below turn handles and descriptor fields into plain addresses. The tests then cover
// object and class records, operation tables and statistics, and finally the task slots, which
// need the task kernel started on top of polyInit.
const polyDebugInfo& d = poly_debug_info;

// The value of the given width at an address the descriptor names.
template <class T>
T at(std::uintptr_t addr) {
  T v;
  // Copying the bytes lets any field be read as T, whatever type the memory was declared with.
  std::memcpy(&v, reinterpret_cast<const void*>(addr), sizeof v);
  return v;
}
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uintptr_t word(std::uintptr_t a) { return at<std::uintptr_t>(a); }
std::uintptr_t rec(object h) { return addr(pInstRec(h)); }
// The part handles, 8 bytes for each parent, stand between the record's header and its own
// variables. With one parent the variables begin at instHeader + 8.
std::uintptr_t vars(object h, int numPar) { return rec(h) + d.instHeader + 8 * numPar; }
object classAt(const void* where) { return at<object>(addr(where)); }

TEST(DebugDescriptor, NamesItselfAndItsLayout) {
  EXPECT_EQ(std::string(d.magic), "polydbg");
  EXPECT_EQ(d.version, polyDebugVersion);
  // The descriptor counts its own length in 8-byte words, so the count must cover the whole
  // struct.
  EXPECT_EQ(d.words * 8, sizeof(polyDebugInfo));
}

TEST(DebugDescriptor, RecordsReachWhatTheAccessorsReach) {
  EXPECT_CHILD_PASSED(runChild([] {
    polyInit();
    object n = poly::New(LInt, -7);
    object s = poly::New(String, "text");
    object dyn = poly::New(Dyn, 30);
    // Handles: the address below the generation, the verify word of a live record.
    for (object h : {n, s, dyn}) {
      auto v = addr(h);
      // The mask keeps the genShift low bits, which hold the record's address; the bits above are
      // the generation. A shift of 8, for instance, would give the mask 0xFF.
      std::uintptr_t low = v & ((std::uintptr_t{1} << d.genShift) - 1);
      CHILD_CHECK(low == rec(h) && low % d.instAlign == 0 && low >= d.instLow && low < d.instHigh);
      // The verify word is the low 16 bits of the handle folded with its generation, so a handle
      // of another generation for the same record does not match it.
      CHILD_CHECK(at<std::uint16_t>(low + d.offVerify) ==
                  static_cast<std::uint16_t>(v ^ (v >> d.genShift)));
      CHILD_CHECK(at<std::int16_t>(low + d.offLastAcc) == pInstRec(h)->lastAcc);
      CHILD_CHECK(at<object>(low + d.offClass) == pInstRec(h)->cls);
      CHILD_CHECK(low + d.instHeader == addr(pParts(h)));
    }
    // The class library's values, where Acc and GetSz find them.
    CHILD_CHECK(classAt(d.lintClass) == LInt && classAt(d.dynClass) == Dyn &&
                classAt(d.arrayClass) == Array && classAt(d.stringClass) == String);
    CHILD_CHECK(vars(n, 0) + d.offLIntValue == addr(poly::Acc(n)));
    CHILD_CHECK(vars(dyn, 0) + d.offDynBytes == addr(poly::Acc(dyn)));
    CHILD_CHECK(at<std::uint16_t>(vars(dyn, 0) + d.offDynSize) == pVal(poly::GetSz(dyn)));
    // Parts follow the parents: a String's first part is its Array, and that Array's first part is
    // the Dyn whose bytes Acc on the string returns.
    object textDyn = pParts(pParts(s)[0])[0];
    CHILD_CHECK(vars(textDyn, 0) + d.offDynBytes == addr(poly::Acc(s)));
    // Class records and the class list.
    CHILD_CHECK(at<std::uint16_t>(addr(String) + d.offNumPar) == 1 &&
                at<object>(addr(String) + d.clsHeader) == Array);
    CHILD_CHECK(at<std::uint16_t>(addr(LInt) + d.offIvSize) == pClassRec(LInt)->ivSize);
    int count = at<int>(addr(d.numClasses));
    std::uintptr_t list = word(addr(d.classList));
    bool named = false;
    for (int i = 0; i < count; ++i) {
      std::uintptr_t e = list + i * d.classEntry;
      object cls = at<object>(e + d.offEntryClass);
      auto name = reinterpret_cast<const char*>(word(e + d.offEntryName));
      // Equal pointers also cover the case where both names are null; strcmp runs only when the
      // descriptor's name is not.
      CHILD_CHECK(name == pClassName(cls) || (name && std::strcmp(name, pClassName(cls)) == 0));
      named = named || (cls == String && std::string(name) == "String");
    }
    CHILD_CHECK(count >= 11 && named);
  }));
}

TEST(DebugDescriptor, TablesAndStatisticsAreTheLibrarys) {
  EXPECT_CHILD_PASSED(runChild([] {
    polyInit();
    poly::New(LInt, 1);
    CHILD_CHECK(d.numOps == 53);
    std::uintptr_t getc = addr(d.ops) + 13 * d.opEntry;  // catalogue order: Getc is the fourteenth
    CHILD_CHECK(std::string(reinterpret_cast<const char*>(word(getc))) == "Getc");
    // An operation entry is read as three words: the name, the address of its record table, and
    // the address of that table's count.
    CHILD_CHECK(word(getc + 8) == addr(&pGetcPR) && word(getc + 16) == addr(&pGetcNA));
    std::uintptr_t first = addr(pGetcPR);
    CHILD_CHECK(at<object>(first + d.offRcdClass) == pGetcPR[0].cls &&
                at<object>(first + d.offRcdOwner) == pGetcPR[0].owner &&
                at<pType>(first + d.offRcdRoutine) == pGetcPR[0].pRtn &&
                d.rcdSize == sizeof(pRcdType));
    CHILD_CHECK(at<int>(word(addr(d.nulls) + 8)) > 0);
    // The snapshot is taken after the last object is made, so the figures read below can be
    // compared with it for equality.
    pStatsType s = pStats();
    CHILD_CHECK(at<std::int16_t>(addr(d.collector) + d.offNumInst) == s.instances);
    CHILD_CHECK(at<std::int16_t>(addr(d.collector) + d.offAgeDcr) == s.ageDcr);
    CHILD_CHECK(at<std::int16_t>(addr(d.collector) + d.offShftVal) == s.shftVal);
    CHILD_CHECK(at<std::uint64_t>(addr(d.collectCounts)) == s.collect.steps);
    CHILD_CHECK(at<std::uint64_t>(addr(d.collectCounts) + 8 * 4) == s.collect.emergencyReleases);
    // Each word of heap is the address of a figure's pointer, hence the two reads, while the
    // collector's counts above are read in place.
    auto heap = [](int i) { return word(word(addr(d.heap) + 8 * i)); };
    CHILD_CHECK(heap(0) == s.heap.budget && heap(1) == s.heap.inUse &&
                heap(2) == s.heap.lowestAvail);
    // Word 3 counts the refused requests too: 10 requests with 2 refused must show 8 allocations.
    CHILD_CHECK(heap(3) - heap(4) == s.heap.allocs && heap(4) == s.heap.refused);
  }));
}

TEST(DebugDescriptor, TaskSlotsAreTheKernels) {
  EXPECT_CHILD_PASSED(runChild([] {
    polyInit();
    // The slot count must read 0 until MTaskIni has run, so this check has to come first.
    CHILD_CHECK(at<int>(addr(d.slotsIn)) == 0);
    MTaskIni();
    // The task is installed but never scheduled, which keeps its stack untouched for the checks at
    // the end.
    InstTask([] {}, 2);
    int slots = at<int>(addr(d.slotsIn));
    CHILD_CHECK(slots == taskSlotCount && classAt(d.threadClass) == Thread);
    std::uintptr_t threads = word(word(addr(d.kernel)));
    for (std::int16_t k = 1; k < slots; ++k) {
      object t = at<object>(threads + 8 * k);
      TaskInfo info{};
      CHILD_CHECK(t == SlotTask(k) && TaskInfoOf(k, &info));
      auto flags = at<std::uint8_t>(rec(t) + d.offThreadFlags);
      // The used flag must be set in every state except free, so both sides are reduced to a bool
      // before comparing.
      CHILD_CHECK(((flags & d.flagUsed) != 0) == (info.state != TaskState::free));
      CHILD_CHECK(at<std::int16_t>(rec(t) + d.offThreadSlot) == k);
      CHILD_CHECK(at<std::uint8_t>(rec(t) + d.offThreadPriority) == info.priority);
      CHILD_CHECK(at<std::uint64_t>(word(addr(d.kernel) + 32) + 8 * k) == info.switches);
    }
    // Slot 1 holds the task: its routine, its marked stack (untouched: no byte used yet).
    CHILD_CHECK(word(word(word(addr(d.kernel) + 8)) + 8) != 0);
    std::uintptr_t marks = word(addr(d.stackMarks));
    CHILD_CHECK(at<bool>(marks + 1) == (d.hooks != 0));
    std::uintptr_t base = word(word(addr(d.stacks))), span = word(word(addr(d.stacks) + 8));
    // Stacks lie one span apart and slot k ends at base + (k + 1) * span, so slot 1's top is two
    // spans up.
    CHILD_CHECK(base + 2 * span == addr(taskStackTop(1)));
    CHILD_CHECK(word(word(addr(d.stacks) + 16)) == taskStackBytes());
  }));
}

}  // namespace
