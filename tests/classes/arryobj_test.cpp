// Array: refused sizes, element access, the byte position of Getc and Putc, and ReSz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/stream.h"
#include "tests/classes/classes.h"

namespace {

// Checks an Array by comparing what its operations answer with the bytes in its storage, which the
// tests read directly through base. Element access goes by index, while Getc and Putc share one
// byte position that SetPos moves and ReSz keeps. Every test builds its own arrays and relies on
// the classes being installed, so the set-up is registered here, during static initialisation,
// before the tests run.
[[maybe_unused]] auto* const env = installClasses();

std::intptr_t val(object o) { return pVal(o); }
// Asks Acc anew on every call, so the pointer follows the storage when a resize replaces the
// block; a saved pointer would not.
byte* base(object a) { return pPtr<byte>(poly::Acc(a)); }

// Fills an array with 1, 2, 3 ... through Putc and puts the position back.
void count(object a, int n) {
  // A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
  for (int i = 0; i < n; ++i) ASSERT_EQ(val(poly::Putc(a, i + 1)), i + 1);
}

TEST(Array, RefusesSizesBeyondTheLargestBlock) {
  // 256 x 256 is 65536, which cut to 16 bits would be 0 and pass for an empty array. 3 x 21844 =
  // 65532 is refused without any wrap, while 3 x 21843 = 65529 below is kept.
  struct Case {
    std::uint16_t n, size;
  } refused[] = {{256, 256}, {65535, 2}, {2, 32768}, {1, 65535}, {dynMaxSize + 1, 1}, {3, 21844}};
  for (const Case& c : refused)
    EXPECT_EQ(poly::New(Array, c.n, c.size), nullptr) << c.n << "x" << c.size;
  Case kept[] = {{dynMaxSize, 1}, {1, dynMaxSize}, {0, 65535}, {65535, 0}, {3, 21843}};
  for (const Case& c : kept) {
    object a = poly::New(Array, c.n, c.size);
    ASSERT_NE(a, nullptr) << c.n << "x" << c.size;
    EXPECT_EQ(val(poly::GetSz(a)), c.n * c.size);
    EXPECT_EQ(val(poly::GetNel(a)), c.n);
    EXPECT_EQ(val(poly::GetESz(a)), c.size);
  }
}

TEST(Array, ElementsLieElemSizeApart) {
  object a = poly::New(Array, 5, 3);
  EXPECT_EQ(poly::Acc(a), poly::GetEl(a, 0));
  // Element 4 starts at 4 x 3 = 12 and ends with the last of the 15 bytes, so index 5 is the first
  // one refused.
  EXPECT_EQ(pPtr<byte>(poly::GetEl(a, 4)), base(a) + 12);
  EXPECT_EQ(poly::GetEl(a, 5), nullptr);
  const byte item[3] = {7, 8, 9};
  EXPECT_EQ(poly::PutEl(a, 2, item), poly::GetEl(a, 2));
  EXPECT_EQ(std::memcmp(base(a) + 6, item, 3), 0);
  EXPECT_EQ(poly::PutEl(a, 5, item), nullptr);
  EXPECT_EQ(poly::PutEl(a, 65535, item), nullptr);
}

TEST(Array, PutElCopiesFromAnOverlappingItem) {
  object a = poly::New(Array, 4, 4);
  for (int i = 0; i < 16; ++i) base(a)[i] = static_cast<byte>(i);
  poly::PutEl(a, 1, base(a) + 2);  // bytes 2..5 onto 4..7
  // Bytes 4 and 5 are both source and target: a plain forward copy would read them after
  // overwriting them and leave 2, 3, 2, 3. The final 8 shows that the copy ends with the element.
  const byte want[] = {0, 1, 2, 3, 2, 3, 4, 5, 8};
  EXPECT_EQ(std::memcmp(base(a), want, sizeof want), 0);
}

TEST(Array, EmptyStorageRefusesEveryCharacterOperation) {
  for (object a : {poly::New(Array, 0, 4), poly::New(Array, 3, 0)}) {
    EXPECT_EQ(poly::Getc(a), pMinusOne);
    EXPECT_EQ(poly::Putc(a, 'x'), pMinusOne);
    EXPECT_EQ(poly::GetPos(a), pMinusOne);
    EXPECT_EQ(poly::SetPos(a, 0), nullptr);
  }
  EXPECT_EQ(poly::GetEl(poly::New(Array, 0, 4), 0), nullptr);
  object sizeless = poly::New(Array, 3, 0);
  // With size 0 each element lies at offset 0, yet the index is still checked against the count of
  // 3.
  EXPECT_EQ(poly::GetEl(sizeless, 2), poly::Acc(sizeless));
  EXPECT_EQ(poly::GetEl(sizeless, 3), nullptr);
}

TEST(Array, PutcFillsThenRefusesAndGetcReadsBackInOrder) {
  object a = poly::New(Array, 2, 2);
  EXPECT_EQ(val(poly::GetPos(a)), 0);
  count(a, 4);
  // Four Putc calls bring the position to 4, the end of the 2 x 2 bytes, where GetPos answers
  // pMinusOne instead of a number.
  EXPECT_EQ(poly::GetPos(a), pMinusOne);
  EXPECT_EQ(poly::Putc(a, 'z'), pMinusOne);
  EXPECT_EQ(poly::SetPos(a, 0), pNum(1));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(val(poly::Getc(a)), i);
  EXPECT_EQ(poly::Getc(a), pMinusOne);
  EXPECT_EQ(poly::Getc(a), pMinusOne);
}

// Putc and Getc at the end move no byte beyond it: the position stays at
// the end, where the next byte goes once the array has grown.
TEST(Array, PutcAndGetcAtTheEndLeaveThePositionThere) {
  for (bool put : {true, false}) {
    object a = poly::New(Array, 4, 1);
    auto step = [a, put] { return put ? poly::Putc(a, 'x') : poly::Getc(a); };
    for (int i = 0; i < 4; ++i) EXPECT_NE(step(), pMinusOne) << put;
    EXPECT_EQ(step(), pMinusOne) << put;
    EXPECT_EQ(step(), pMinusOne) << put;
    // GetPos gives no number at the end, so the array grows first to make the position readable.
    // Had the two refused steps counted, it would be 6 and not 4.
    EXPECT_EQ(poly::ReSz(a, 6), a);
    EXPECT_EQ(val(poly::GetPos(a)), 4) << put;
    EXPECT_EQ(base(a)[4], 0) << put;
  }
}

TEST(Array, ByteTwoFiftyFiveIsACharacterNotTheEnd) {
  object a = poly::New(Array, 2, 1);
  // A stored 255 is answered as 255, which keeps it distinct from the pMinusOne of a refusal.
  EXPECT_EQ(val(poly::Putc(a, 255)), 255);
  EXPECT_EQ(val(poly::Putc(a, -1)), 255);  // only the low byte is stored
  poly::SetPos(a, 0);
  EXPECT_EQ(val(poly::Getc(a)), 255);
  EXPECT_EQ(val(poly::Getc(a)), 255);
  EXPECT_EQ(poly::Getc(a), pMinusOne);
}

TEST(Array, SetPosRefusesPositionsOutsideTheStorage) {
  object a = poly::New(Array, 8, 1);
  poly::SetPos(a, 3);
  // Cut to 16 bits, 65536 would become 0 and 65539 would become 3, both inside the storage. As 3
  // is also the current position, only the null answer exposes that last case.
  for (std::int32_t p : {-1, 8, 9, 65536, 65539, INT32_MIN}) {
    EXPECT_EQ(poly::SetPos(a, p), nullptr) << p;
    EXPECT_EQ(val(poly::GetPos(a)), 3) << p;
  }
  EXPECT_EQ(poly::SetPos(a, 7), pNum(1));
  EXPECT_EQ(val(poly::GetPos(a)), 7);
  EXPECT_EQ(poly::ClrErr(a), a);
}

TEST(Array, ReSzSmallerLeavesThePositionPastTheEnd) {
  object a = poly::New(Array, 6, 1);
  count(a, 5);
  // The position stays at 5, beyond the 3 bytes left, so reading and writing are refused until
  // SetPos brings it back inside.
  EXPECT_EQ(poly::ReSz(a, 3), a);
  EXPECT_EQ(val(poly::GetSz(a)), 3);
  EXPECT_EQ(poly::Getc(a), pMinusOne);
  EXPECT_EQ(poly::Putc(a, 1), pMinusOne);
  EXPECT_EQ(poly::GetPos(a), pMinusOne);
  poly::SetPos(a, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(val(poly::Getc(a)), i);
}

TEST(Array, ReSzLargerKeepsTheElementsInTheNewBlock) {
  object a = poly::New(Array, 2, 4);
  count(a, 8);
  // Kept only to compare identities: growing must give the array another Dyn part.
  object oldBlock = getAinst(Dyn, a);
  EXPECT_EQ(poly::ReSz(a, 5), a);
  EXPECT_NE(getAinst(Dyn, a), oldBlock);
  EXPECT_EQ(val(poly::GetNel(a)), 5);
  EXPECT_EQ(val(poly::GetSz(a)), 20);
  EXPECT_EQ(poly::GetEl(a, 0), poly::Acc(a));
  EXPECT_EQ(pPtr<byte>(poly::GetEl(a, 4)), base(a) + 16);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(base(a)[i], i + 1);
  for (int i = 8; i < 20; ++i) EXPECT_EQ(base(a)[i], 0);
  EXPECT_EQ(val(poly::Putc(a, 42)), 42);  // the position carried over: byte 8
  EXPECT_EQ(base(a)[8], 42);
}

TEST(Array, ReSzRefusesACountBeyondTheLargestBlock) {
  object a = poly::New(Array, 4, 256);
  base(a)[1023] = 5;
  // 256 x 256 wraps to 0 in 16 bits. The refusal must come before anything changes, so count, size
  // and the last byte, 1023, are checked afterwards.
  EXPECT_EQ(poly::ReSz(a, 256), nullptr);
  EXPECT_EQ(val(poly::GetNel(a)), 4);
  EXPECT_EQ(val(poly::GetSz(a)), 1024);
  EXPECT_EQ(poly::GetEl(a, 4), nullptr);
  EXPECT_EQ(base(a)[1023], 5);
}

// A Dyn part replaced from outside the Array, by ReSz sent to the part itself
// or by makePart with a block of the caller's: the elements and the bytes are
// then the new block's, never the released one's, and no access reaches past
// the storage or the new block's end, whichever comes first.
TEST(Array, ADynPartReplacedFromOutsideIsTheOneReadAndWritten) {
  struct Case {
    const char* name;
    bool byReSz;
    std::uint16_t size;
  } cases[] = {{"ReSz larger", true, 20},
               {"ReSz smaller", true, 5},
               {"ReSz to nothing", true, 0},
               {"makePart larger", false, 20},
               {"makePart smaller", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object a = poly::New(Array, 4, 2);
    makePerm(a);
    count(a, 8);  // 1 to 8
    object block = getAinst(Dyn, a);
    if (c.byReSz) {
      poly::ReSz(block, c.size);
    } else {
      object d = poly::New(Dyn, c.size);
      for (int i = 0; i < c.size; ++i) base(d)[i] = static_cast<byte>(101 + i);
      makePart(a, d);
    }
    block = getAinst(Dyn, a);
    // The array's own storage is 4 x 2 = 8 bytes, so a block of 20 leaves room for 8 and a block
    // of 5 for 5.
    const std::uint16_t room = std::min<std::uint16_t>(8, c.size);
    // Copied with an explicit length, since zero bytes may occur, and before PutEl overwrites the
    // block.
    const std::string was(pPtr<const char>(poly::Acc(block)), c.size);

    for (std::uint16_t i = 0; i < 4; ++i) {
      // An element must fit whole. With room 5, element 1 ends at byte 4 and is reachable, but
      // element 2 would need bytes 4 and 5 and is refused, although Getc below still reads byte 4.
      object el = 2 * i + 2 <= room ? pObj(base(block) + 2 * i) : nullptr;
      EXPECT_EQ(poly::GetEl(a, i), el) << i;
      const byte item[2] = {0xEE, 0xEE};
      EXPECT_EQ(poly::PutEl(a, i, item), el) << i;
    }
    // Undoes the PutEl writes so that the character checks start from the original bytes.
    std::memcpy(base(block), was.data(), c.size);

    poly::SetPos(a, 0);
    for (int i = 0; i < room; ++i) EXPECT_EQ(val(poly::Getc(a)), static_cast<byte>(was[i])) << i;
    EXPECT_EQ(poly::Getc(a), pMinusOne);
    poly::SetPos(a, 0);
    for (int i = 0; i < room; ++i) EXPECT_EQ(val(poly::Putc(a, 'p')), 'p') << i;
    EXPECT_EQ(poly::Putc(a, 'p'), pMinusOne);
    // Bytes beyond room must be untouched: in a block of 20, eight become 'p' and the last twelve
    // stay as they were.
    EXPECT_EQ(std::string(pPtr<const char>(poly::Acc(block)), c.size),
              std::string(room, 'p') + was.substr(room));

    // A stream's bulk moves stop at the same end.
    object io = poly::New(Stream, a, "r+");
    makePerm(io);
    poly::SetPos(io, 0);
    // Sixteen letters are offered for at most eight bytes, so the write has to be cut short in
    // every case.
    poly::Puts(io, "abcdefghijklmnop");
    EXPECT_EQ(std::string(pPtr<const char>(poly::Acc(block)), c.size),
              std::string("abcdefgh", room) + was.substr(room));
    poly::SetPos(io, 0);
    // Zeroed so that the comparison finds an empty string if Gets stores nothing.
    char line[16] = {};
    poly::Gets(io, line, sizeof line);
    EXPECT_EQ(std::string(line), std::string("abcdefgh", room));
  }
}

}  // namespace
