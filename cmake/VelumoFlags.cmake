# Compiler flags shared by every target. Float arithmetic is plain IEEE single precision on both
# targets (SSE2 on i686, no contraction into fused multiply-adds), so simulations agree across them.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|i386|x86$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # No runtime DLL of the compiler has to travel with the plug-ins.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
if(VELUMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELUMO_FUZZ)
  # The fuzzers' libraries are instrumented (cmake/VelumoTesting.cmake); every program that links
  # them needs the runtime that instrumentation calls. Modules find it in the program that loads
  # them.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fsanitize=address,undefined>)
endif()
