// The Array's bulk moves under a stream's Puts, Gets, Write and Read, against a call per
// character: over a plain Array, over heirs of one, two and three parents (whose Array part
// does the moving), and with the caller's bytes in the Array's bytes or over its position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "core/install.h"
#include "tests/classes/classes.h"

namespace {

// The I/O objects, each with a 16-byte Array part: Relay's own Putc and Getc pass each
// character on to that part, so a stream over it takes the call per character; the heirs
// inherit the Array's, so a stream over one takes the Array's bulk moves on its part.
enum Io { plain, relay, oneParent, twoParents, threeParents, ioCount };
const char* const ioNames[ioCount] = {"Array", "Relay", "{Array}", "{LInt, Array}",
                                      "{LInt, Dyn, Array}"};
pClass<> ios[ioCount];

// An heir's own variables are all ones: a move that took them for the Array's would meet a
// position and a size of 65535 and a wild base.
struct HeirVars {
  unsigned char ones[16];
};

template <Io I>
object newIo(object instance) {
  pNewScope scope(ios[I]);
  auto* own = static_cast<HeirVars*>(makeInst(ios[I], &instance));
  if (I != relay) std::memset(own, 0xFF, sizeof *own);
  if (I >= twoParents) poly::New(LInt, 7);
  if (I == threeParents) poly::New(Dyn, 4);
  poly::New(Array, 16, 1);
  return instance;
}
object relayPutc(object self, int c) { return poly::Putc(getAinst(Array, self), c); }
object relayGetc(object self) { return poly::Getc(getAinst(Array, self)); }

void installIos() {
  pInstallClass(ios[relay], "Relay", 0, sizeof(HeirVars), {Array}, newIo<relay>, [] {
    addPFunc(ios[relay], poly::opPutc, relayPutc);
    addPFunc(ios[relay], poly::opGetc, relayGetc);
  });
  pInstallClass(ios[oneParent], "OneUp", 0, sizeof(HeirVars), {Array}, newIo<oneParent>, [] {});
  pInstallClass(ios[twoParents], "TwoUp", 0, sizeof(HeirVars), {LInt, Array}, newIo<twoParents>,
                [] {});
  pInstallClass(ios[threeParents], "ThreeUp", 0, sizeof(HeirVars), {LInt, Dyn, Array},
                newIo<threeParents>, [] {});
}
[[maybe_unused]] auto* const env = installClasses({installIos});

object make(Io io) {
  object o = io == plain ? poly::New(Array, 16, 1) : poly::New(ios[io]);
  makePerm(o);
  return o;
}

// Where the caller's bytes lie: a buffer of its own, the Array's bytes from the position
// on, from one before it or one after it, or over the Array's position itself, from its
// first byte or from the byte before it (only for moves of at most two bytes, which stay
// inside the Array's record, and the latter only for the bytes a Write or Puts reads).
enum Place { own, atPos, beforePos, afterPos, overPos, intoPos, placeCount };

// One script of transfers over `io`, each from several positions, counts and places, with
// what each answered, the indicators, the position and every byte after it.
std::string script(object io, bool text) {
  object part = getAinst(Array, io);
  byte* bytes = pPtr<byte>(poly::Acc(part));
  std::uint16_t* curPos = arrayBytes(part).curPos;
  object w = poly::New(Stream, io, text ? "wt" : "w");
  makePerm(w);
  object r = poly::New(Stream, io, text ? "rt" : "r");
  makePerm(r);
  char mine[24];
  std::string seen;
  auto note = [&](object answer, object stream) {
    seen += std::to_string(pVal(answer)) + ' ' + std::to_string(pVal(poly::Stat(stream))) + ' ' +
            std::to_string(pVal(poly::GetPos(part))) + ' ';
    seen.append(mine, sizeof mine).append(reinterpret_cast<char*>(bytes), 16) += '\n';
    poly::ClrErr(stream);
  };
  auto at = [&](Place p, std::uint16_t pos) -> char* {
    switch (p) {
      case own:
        return mine;
      case atPos:
        return reinterpret_cast<char*>(bytes) + pos;
      case beforePos:
        return reinterpret_cast<char*>(bytes) + pos - 1;
      case afterPos:
        return reinterpret_cast<char*>(bytes) + pos + 1;
      case overPos:
        return reinterpret_cast<char*>(curPos);
      default:
        return reinterpret_cast<char*>(curPos) - 1;
    }
  };
  const std::uint16_t positions[] = {0, 1, 3, 14, 15};
  const std::uint16_t counts[] = {1, 2, 5, 15, 20};
  for (std::uint16_t pos : positions)
    for (std::uint16_t n : counts)
      for (int p = own; p < placeCount; ++p) {
        Place place = static_cast<Place>(p);
        if ((place == beforePos && pos == 0) || (place == afterPos && pos + 1 + n > 16) ||
            (place != own && place != overPos && pos + n > 16) || (place >= overPos && n > 2))
          continue;
        auto reset = [&] {
          std::memcpy(bytes, "ab\ncd\r\nefgh\rijk", 16);
          std::memcpy(mine, "wx\ny\r\nz0123456789ABCDEF", sizeof mine);
        };
        reset();
        poly::SetPos(w, pos);
        note(poly::Write(w, at(place, pos), 1, n), w);
        if (place != intoPos) {
          reset();
          poly::SetPos(r, pos);
          note(poly::Read(r, at(place, pos), 1, n), r);
          reset();
          poly::SetPos(r, pos);
          char* d = at(place, pos);
          std::int16_t max = static_cast<std::int16_t>(place == overPos ? n + 1 : n);
          object got = poly::Gets(r, d, max);
          seen += got == pObj(d) ? "d " : got ? "? " : "null ";
          note(pNum(got != nullptr), r);
        }
        if (place == own || place >= overPos) {
          reset();
          mine[n] = 0;
          poly::SetPos(w, pos);
          note(poly::Puts(w, at(place, pos)), w);
        }
      }
  return seen;
}

TEST(ArrayBulkMoves, AnswerAsACallPerCharacterOverTheArrayAndItsHeirs) {
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text mode" : "raw mode");
    std::string byCalls = script(make(relay), text);
    for (Io io : {plain, oneParent, twoParents, threeParents})
      EXPECT_EQ(script(make(io), text), byCalls) << ioNames[io];
  }
}

// A heir's own variables stay as they were: the moves touch only the Array part.
TEST(ArrayBulkMoves, LeaveAnHeirsOwnVariablesAlone) {
  for (Io io : {oneParent, twoParents, threeParents}) {
    object o = make(io);
    object s = poly::New(Stream, o, "+");
    EXPECT_EQ(pVal(poly::Puts(s, "hello")), 'o') << ioNames[io];
    poly::SetPos(s, 0);
    char d[8];
    EXPECT_EQ(poly::Gets(s, d, 6), pObj(d)) << ioNames[io];
    EXPECT_STREQ(d, "hello");
    const auto* own = pInstVars<HeirVars>(o);
    for (unsigned char b : own->ones) EXPECT_EQ(b, 0xFF) << ioNames[io];
  }
}

}  // namespace
