// The fixture of tests that run the program's statements: each test starts
// from a fresh run (pepchain::ResetRun) on its own fake terminal and file
// system and ends with one, so no channel, statement, format or program data
// passes from one test to the next; the platform installed before the test
// is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "backbone/driver.hpp"
#include "platform/platform.hpp"
#include "support/fake_file_system.hpp"
#include "support/fake_terminal.hpp"

namespace pepchain::testing {

class FreshRunTest : public ::testing::Test {
 protected:
  void SetUp() override { Use(terminal); }
  // The fixture's own terminal again first: one that a test used may be
  // gone by now.
  void TearDown() override {
    Use(terminal);
    platform::Install(previous_.terminal, previous_.files);
  }

  // Installs `other` with the test's file system and starts a run on it.
  void Use(FakeTerminal& other) {
    platform::Install(&other, &files);
    ResetRun();
  }

  FakeTerminal terminal{false, false};
  FakeFileSystem files;

 private:
  platform::Platform previous_ = platform::Current();
};

}  // namespace pepchain::testing
