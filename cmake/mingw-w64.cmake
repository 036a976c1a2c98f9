# Cross-compiles for Windows x64 with Debian's mingw-w64 (the posix thread model, which std::thread and
# std::jthread need). The static libraries mingw lacks (OpenSSL, libssh2, curl, GoogleTest) come from one
# prefix built by scripts/test.d/windows-deps.sh; VELLART_MINGW_PREFIX names it, or the script is asked
# where its prefix for this compiler lives.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLART_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLART_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLART_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLART_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VELLART_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELLART_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{VELLART_MINGW_PREFIX})
    set(VELLART_MINGW_PREFIX $ENV{VELLART_MINGW_PREFIX})
elseif(NOT VELLART_MINGW_PREFIX)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/test.d/windows-deps.sh --print-prefix
        OUTPUT_VARIABLE VELLART_MINGW_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# Kept for try_compile projects, which see only the variables listed here.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLART_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VELLART_MINGW_TRIPLE} ${VELLART_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only, and programs that need no DLL beside them (libstdc++, winpthread, gcc).
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
