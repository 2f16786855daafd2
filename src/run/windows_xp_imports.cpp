// Calls that the static C++ runtime of the 32-bit Windows build imports but
// Windows XP lacks, given here in their place so that the program loads on
// XP; linked into qtally.exe of that build only.
//
// The thread library of the posix-threads toolchain takes its time in
// milliseconds from GetTickCount64 (Windows Vista and later), through the
// import slot __imp__GetTickCount64@0. This object defines that slot: the
// linker takes it before the import library's. It points at a function that
// calls the system's GetTickCount64 where there is one, and on XP counts the
// wraps of the 32-bit GetTickCount itself.

#include <windows.h>

#include "run/tick_widener.h"

namespace {

using TickCount64Call = ULONGLONG(WINAPI*)();

// GetTickCount64 on XP: the 32-bit count widened by the wraps seen; a
// program that waits on threads reads it many times a second. A lock keeps
// two threads' readings in order.
ULONGLONG WINAPI widenedTickCount() {
  // Made in place: a critical section may not be copied once made.
  struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  };
  static Lock lock;
  static qtally::TickWidener widener;
  EnterCriticalSection(&lock.section);
  const ULONGLONG count = widener.widen(GetTickCount());
  LeaveCriticalSection(&lock.section);
  return count;
}

ULONGLONG WINAPI tickCount64() {
  static const TickCount64Call call = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel == nullptr ? nullptr : GetProcAddress(kernel, "GetTickCount64");
    if (found == nullptr) return &widenedTickCount;
    // Through the plain function type, which GCC takes without a warning.
    return reinterpret_cast<TickCount64Call>(reinterpret_cast<void (*)()>(found));
  }();
  return call();
}

}  // namespace

extern "C" {
// The import slot, named as the 32-bit import library names it.
extern const TickCount64Call qtallyTickCount64Slot __asm__("__imp__GetTickCount64@0");
const TickCount64Call qtallyTickCount64Slot = &tickCount64;
}
