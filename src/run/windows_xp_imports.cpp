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

namespace {

using TickCount64Call = ULONGLONG(WINAPI*)();

// GetTickCount64 on XP: the 32-bit count, wrapped every 49.7 days, widened
// by the wraps seen. Read at least once in every 49 days, which a program
// that waits on threads does many times a second; a lock keeps two threads'
// readings in order.
ULONGLONG WINAPI widenedTickCount() {
  static CRITICAL_SECTION lock = [] {
    CRITICAL_SECTION made;
    InitializeCriticalSection(&made);
    return made;
  }();
  static DWORD last = 0;
  static ULONGLONG wraps = 0;
  EnterCriticalSection(&lock);
  const DWORD now = GetTickCount();
  if (now < last) ++wraps;
  last = now;
  const ULONGLONG count = (wraps << 32) | now;
  LeaveCriticalSection(&lock);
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
