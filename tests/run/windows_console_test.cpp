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

TEST(WindowsConsoleModeTest, AConsoleActsOnTheSequencesInCodePage437ForTheRunOnly) {
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD original = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &original)) {
    GTEST_SKIP() << "this process has no console (Wine gives one only on a terminal)";
  }
  const UINT originalCodePage = GetConsoleOutputCP();
  // The sysop's console: no sequences, code page 850.
  const DWORD before = original & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING};
  ASSERT_TRUE(SetConsoleMode(console, before));
  ASSERT_TRUE(SetConsoleOutputCP(850));
  {
    StandardOutput output(console);
    WindowsConsoleMode mode;
    EXPECT_TRUE(mode.changedConsole());
    DWORD during = 0;
    ASSERT_TRUE(GetConsoleMode(console, &during));
    EXPECT_NE(during & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    EXPECT_NE(during & ENABLE_PROCESSED_OUTPUT, 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
  }
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(console, &after));
  EXPECT_EQ(after, before) << "the console's mode is put back";
  EXPECT_EQ(GetConsoleOutputCP(), 850u) << "the console's code page is put back";
  SetConsoleMode(console, original);
  SetConsoleOutputCP(originalCodePage);
  CloseHandle(console);
}

// Stands for the handler of Windows that would end the process: it keeps
// the test alive and notes the event.
std::atomic<bool> controlSeen{false};
BOOL WINAPI keepTheTest(DWORD) {
  controlSeen = true;
  return TRUE;
}

TEST(WindowsConsoleModeTest, CtrlCPutsTheConsoleBackBeforeTheRunEnds) {
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD original = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &original)) {
    GTEST_SKIP() << "this process has no console (Wine gives one only on a terminal)";
  }
  const UINT originalCodePage = GetConsoleOutputCP();
  const DWORD before = original & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING};
  ASSERT_TRUE(SetConsoleMode(console, before));
  ASSERT_TRUE(SetConsoleOutputCP(850));
  // Handlers run last registered first: the mode's, then this one.
  ASSERT_TRUE(SetConsoleCtrlHandler(keepTheTest, TRUE));
  {
    StandardOutput output(console);
    WindowsConsoleMode mode;
    ASSERT_TRUE(mode.changedConsole());
    ASSERT_EQ(GetConsoleOutputCP(), 437u);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    for (int i = 0; i < 200 && !controlSeen; ++i) Sleep(10);
    EXPECT_TRUE(controlSeen) << "no Ctrl-C came";
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(console, &after));
    EXPECT_EQ(after, before) << "the console's mode is put back at Ctrl-C";
    EXPECT_EQ(GetConsoleOutputCP(), 850u) << "the console's code page is put back at Ctrl-C";
  }
  SetConsoleCtrlHandler(keepTheTest, FALSE);
  SetConsoleMode(console, original);
  SetConsoleOutputCP(originalCodePage);
  CloseHandle(console);
}

TEST(WindowsConsoleModeTest, AFileAsStandardOutputIsLeftAsItIs) {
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
