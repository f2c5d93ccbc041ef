# Cross toolchain: 64-bit Windows with mingw-w64, tested under 64-bit Wine (the wine loader starts
# the 64-bit one for 64-bit programs).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
