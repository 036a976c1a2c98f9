// Whether the tests run under Wine, which runs the Windows build here but cannot show everything real
// Windows does: tests of what it cannot show skip there and say what a run on Windows must check.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Without the old Winsock header, so that a later <winsock2.h> is not refused.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vellart::testing {

inline bool running_under_wine()
{
#ifdef _WIN32
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace vellart::testing
