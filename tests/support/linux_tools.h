// Some tests hold our readers and writers against Linux programs (python3, GNU tar, bsdtar, unzip, sh).
// A Windows build has none of them: under Wine a Linux program does start, but the Windows side gets no
// process handle, so its exit status never arrives. Those tests skip there and say so.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define SKIP_WITHOUT_LINUX_TOOLS()                                                                           \
    GTEST_SKIP() << "compares with Linux programs, which a Windows build cannot run"
#else
#define SKIP_WITHOUT_LINUX_TOOLS() static_cast<void>(0)
#endif
