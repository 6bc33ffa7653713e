// Numbers given to the typed helpers: what fits passes unchanged; what does not, does not compile.
#include <gtest/gtest.h>

#include <cstdint>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "mtask/mtask.h"
#include "mtask/sema4obj.h"

namespace {

class AllClasses : public ::testing::Environment {
 public:
  void SetUp() override { polyInit(); }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new AllClasses);

void idle() {}

std::int32_t valueOf(object lint) { return *pPtr<std::int32_t>(poly::Acc(lint)); }

// The calls that fit, as fits_bad.cpp's case 0 has them and as programs write them: constants
// within range, variables of the exact type or of one that widens, and the literal 0, which
// goes to the number form of Set and not to its text form.
TEST(Fits, ConstantsThatFitAndVariablesThatWidenPassUnchanged) {
  object n = poly::New(LInt, -2147483648L);
  EXPECT_EQ(valueOf(n), INT32_MIN);
  poly::Set(n, 0);
  EXPECT_EQ(valueOf(n), 0);
  std::int16_t small = -7;
  poly::Set(n, small);
  EXPECT_EQ(valueOf(n), -7);

  object d = poly::New(Dyn, 30000);
  EXPECT_EQ(poly::GetSz(d), pNum(30000));
  std::uint8_t byteSize = 200;
  d = poly::ReSz(d, byteSize);
  EXPECT_EQ(poly::GetSz(d), pNum(200));

  object sema = poly::New(Sema4, 32767);
  EXPECT_EQ(poly::Query(sema), pNum(32767));
  poly::Kill(sema);

  object a = poly::New(Array, 4, 2);
  std::uint16_t last = 3;
  EXPECT_NE(poly::GetEl(a, last), nullptr);
  EXPECT_EQ(poly::GetEl(a, 4), nullptr);

  MTaskIni();
  ASSERT_EQ(InstTask(idle, 3), 1);
  object t = GetTask(idle);  // a slot's Thread, which the scheduler keeps
  poly::SetP(t, 2);
  EXPECT_EQ(poly::GetP(t), pNum(2));

  object s = poly::New(String, "text");
  EXPECT_EQ(poly::Set(s, "other"), s);
  EXPECT_EQ(poly::Set(s, nullptr), nullptr);  // the text form, refused
}

}  // namespace
