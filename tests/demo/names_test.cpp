// The demonstration's shared names next to the C library's: <unistd.h> first declares a pipe2
// of its own, which the program's handles must not collide with (this file only has to compile).
#include <unistd.h>

#include <gtest/gtest.h>

#include <type_traits>

#include "demo/tasks.h"

namespace {

TEST(DemoNames, LiveBesideTheCLibrarysOwn) {
  static_assert(std::is_same_v<decltype(demo::pipe1), object>);
  static_assert(std::is_same_v<decltype(demo::pipe2), object>);
  static_assert(std::is_same_v<decltype(demo::s), void*>);
  SUCCEED();
}

}  // namespace
