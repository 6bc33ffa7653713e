// The class tests' one set-up: the library's classes in install order, then a test's own classes.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "classes/installers.h"

class LibraryClasses : public ::testing::Environment {
 public:
  explicit LibraryClasses(std::vector<pInstaller> own) : own_(std::move(own)) {}
  void SetUp() override {
    for (pInstaller install : classInstallers) install();
    for (pInstaller install : own_) install();
  }

 private:
  std::vector<pInstaller> own_;
};

// Registers the set-up for the test program; `own` installs the test's classes after the
// library's, in the order given.
inline ::testing::Environment* installClasses(std::vector<pInstaller> own = {}) {
  return ::testing::AddGlobalTestEnvironment(new LibraryClasses(std::move(own)));
}
