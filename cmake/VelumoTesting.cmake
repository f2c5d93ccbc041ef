# Windows tests run under Wine in a prefix of their build's own, of the build's width: 32-bit
# Wine for the 32-bit build, 64-bit Wine for the 64-bit one. The wine_prefix test makes it first.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VELUMO_WINE_ENV "WINEDEBUG=-all;WINEARCH=win64;WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
    # The other presets' builds, which the 64-bit one is compared with and packaged beside.
    set(VELUMO_WIN32_BUILD ${PROJECT_SOURCE_DIR}/build/windows CACHE PATH
        "The 32-bit Windows build, packaged and compared with this one")
    set(VELUMO_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build/native CACHE PATH
        "The Linux build, compared with this one")
  else()
    set(VELUMO_WINE_ENV "WINEDEBUG=-all;WINEARCH=win32;WINEPREFIX=${CMAKE_BINARY_DIR}/wine")
  endif()
endif()

function(velumo_add_wine_prefix_fixture)
  add_test(NAME wine_prefix COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine-prefix.sh)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300
                       ENVIRONMENT "${VELUMO_WINE_ENV}")
endfunction()

# velumo_add_test(NAME SOURCES ... [LIBS ...] [ENV ...]): one GoogleTest executable.
# Native: each test case is its own CTest test. Windows: the executable is one CTest test, run
# through the cross-compiling emulator (wine), since every start of it costs a second or two.
function(velumo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velumo_gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VELUMO_WINE_ENV};${ARG_ENV}" TIMEOUT 900
                         FIXTURES_REQUIRED wine_prefix)
  else()
    if(ARG_ENV)
      # The discovered tests' properties cannot carry a list of variables, so the variables
      # reach the executable through the launcher, `env`, which discovery uses too.
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${ARG_ENV}")
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                         PROPERTIES TIMEOUT 900 DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# velumo_fuzz_instrument(TARGET ...): coverage and sanitizers for each library target and every
# library target it links, so that a fuzzer steers by, and checks, all the code it runs.
set(VELUMO_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined)
function(velumo_fuzz_instrument)
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(aliased ${lib} ALIASED_TARGET)
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    get_property(done GLOBAL PROPERTY VELUMO_FUZZ_INSTRUMENTED)
    if(aliased OR imported OR NOT type MATCHES "STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY"
       OR lib IN_LIST done)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY VELUMO_FUZZ_INSTRUMENTED ${lib})
    target_compile_options(${lib} PRIVATE ${VELUMO_FUZZ_FLAGS})
    get_target_property(linked ${lib} LINK_LIBRARIES)
    if(linked)
      velumo_fuzz_instrument(${linked})
    endif()
  endforeach()
endfunction()

# velumo_add_fuzzer(NAME SOURCES ... [LIBS ...]): a libFuzzer target, built only in the fuzz preset.
# tools/run-fuzzers.sh runs every fuzzer for a bounded time on its corpus in tests/fuzz/corpus/NAME.
function(velumo_add_fuzzer name)
  if(NOT VELUMO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  velumo_fuzz_instrument(${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY VELUMO_FUZZERS ${name})
endfunction()

# velumo_add_window_test(NAME SOURCES ... [LIBS ...] [INCLUDES ...] [ENV ...]): a Windows test
# whose windows need a display: run under Wine on a virtual display of its own, one at a time. The
# display numbers of the two Windows builds start apart, so that both builds' tests can run at
# once without picking the same free number.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VELUMO_FIRST_DISPLAY 160)
else()
  set(VELUMO_FIRST_DISPLAY 120)
endif()
function(velumo_add_window_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE velumo_gtest_main comctl32 gdi32 user32 ${ARG_LIBS})
  add_dependencies(${name} VelumoTheatre VelumoTableau VelumoDrape Vexel3D)
  add_test(NAME ${name}
           COMMAND xvfb-run -a -n ${VELUMO_FIRST_DISPLAY} -s "-screen 0 1280x1024x24"
                   ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE TIMEOUT 900
                       ENVIRONMENT "${VELUMO_WINE_ENV};${ARG_ENV}" FIXTURES_REQUIRED wine_prefix)
endfunction()
