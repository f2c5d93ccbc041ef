# The Windows package: one zip with a folder for each kind of host, each holding the three plug-ins,
# the Vexel3D.dll built for it and the documentation folder, as `cmake --install` lays them out.
#   cmake -DWIN32_BUILD=build/windows -DWIN64_BUILD=build/windows64 -DOUT=Velumo-windows.zip \
#         -P cmake/PackageWindows.cmake
foreach(var WIN32_BUILD WIN64_BUILD OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
get_filename_component(OUT ${OUT} ABSOLUTE)
set(staging ${OUT}.contents)
file(REMOVE_RECURSE ${staging})
file(REMOVE ${OUT})
foreach(pair "Win32;${WIN32_BUILD}" "x64;${WIN64_BUILD}")
  list(GET pair 0 folder)
  list(GET pair 1 build)
  if(NOT EXISTS ${build}/cmake_install.cmake)
    message(FATAL_ERROR "${build} is no configured build for the ${folder} folder")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --component plugins
                          --prefix ${staging}/${folder}
                  RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "installing ${build} into ${folder} failed")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip Win32 x64
                WORKING_DIRECTORY ${staging} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${staging})
if(failed)
  message(FATAL_ERROR "writing ${OUT} failed")
endif()
message(STATUS "Wrote ${OUT}")
