// The Windows console's mode and code page for the length of a run. Needs a
// console: under Wine the tests get one when started on a terminal (the
// Windows CI leg runs these on one); elsewhere they skip.

#include "run/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace qtally {
namespace {

// Standard output pointed at `handle` for the life of the object.
class StandardOutput {
 public:
  explicit StandardOutput(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutput() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

 private:
  HANDLE saved_;
};

// A sysop's console as a test finds it: no sequences, code page 850. Its
// own mode and code page are put back afterwards.
class WindowsConsoleModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_ == INVALID_HANDLE_VALUE || !GetConsoleMode(console_, &original_)) {
      GTEST_SKIP() << "this process has no console (Wine gives one only on a terminal)";
    }
    originalCodePage_ = GetConsoleOutputCP();
    before_ = original_ & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING};
    ASSERT_TRUE(SetConsoleMode(console_, before_));
    ASSERT_TRUE(SetConsoleOutputCP(850));
  }
  void TearDown() override {
    if (console_ == INVALID_HANDLE_VALUE) return;
    SetConsoleMode(console_, original_);
    SetConsoleOutputCP(originalCodePage_);
    CloseHandle(console_);
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  DWORD original_ = 0;
  UINT originalCodePage_ = 0;
  DWORD before_ = 0;  // the mode the run finds
};

TEST_F(WindowsConsoleModeTest, AConsoleActsOnTheSequencesInCodePage437ForTheRunOnly) {
  {
    StandardOutput output(console_);
    WindowsConsoleMode mode;
    EXPECT_TRUE(mode.changedConsole());
    DWORD during = 0;
    ASSERT_TRUE(GetConsoleMode(console_, &during));
    EXPECT_NE(during & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    EXPECT_NE(during & ENABLE_PROCESSED_OUTPUT, 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
  }
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(console_, &after));
  EXPECT_EQ(after, before_) << "the console's mode is put back";
  EXPECT_EQ(GetConsoleOutputCP(), 850u) << "the console's code page is put back";
}

// Stands for the handler of Windows that would end the process: it keeps
// the test alive and notes the event.
std::atomic<bool> controlSeen{false};
BOOL WINAPI keepTheTest(DWORD) {
  controlSeen = true;
  return TRUE;
}

TEST_F(WindowsConsoleModeTest, CtrlCPutsTheConsoleBackBeforeTheRunEnds) {
  // Handlers run last registered first: the mode's, then this one.
  ASSERT_TRUE(SetConsoleCtrlHandler(keepTheTest, TRUE));
  {
    StandardOutput output(console_);
    WindowsConsoleMode mode;
    ASSERT_TRUE(mode.changedConsole());
    ASSERT_EQ(GetConsoleOutputCP(), 437u);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    for (int i = 0; i < 200 && !controlSeen; ++i) Sleep(10);
    EXPECT_TRUE(controlSeen) << "no Ctrl-C came";
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(console_, &after));
    EXPECT_EQ(after, before_) << "the console's mode is put back at Ctrl-C";
    EXPECT_EQ(GetConsoleOutputCP(), 850u) << "the console's code page is put back at Ctrl-C";
  }
  SetConsoleCtrlHandler(keepTheTest, FALSE);
}

TEST(WindowsConsoleModeFileTest, AFileAsStandardOutputIsLeftAsItIs) {
  HANDLE file = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardOutput output(file);
    WindowsConsoleMode mode;
    EXPECT_FALSE(mode.changedConsole());
  }
  CloseHandle(file);
}

}  // namespace
}  // namespace qtally
