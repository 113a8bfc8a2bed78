# A scratch tree of four folders, configured with our cmake helpers: a clean
# library passes its include check; an include up a layer, one sideways into
# a library not linked, and one into another folder's tests fail it; a
# declared exception lets its one file through.
# cmake -DQUILL_CMAKE=<repo>/cmake -DWORK=<scratch folder> -P IncludeCheckTest.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src)

function(put path text)
  file(WRITE ${src}/${path} "${text}\n")
endfunction()

put(CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(Scratch CXX)
include(${QUILL_CMAKE}/Quill.cmake)
add_subdirectory(core)
add_subdirectory(editor)
add_subdirectory(verify)
quill_include_exception(verify/Bind.cpp editor)")
put(core/CMakeLists.txt "quill_logic_library(s_core SOURCES Low.cpp)
quill_logic_library(s_core_up SOURCES Up.cpp)
quill_logic_library(s_core_tests_in SOURCES Peek.cpp)
quill_logic_library(s_core_angle SOURCES Angle.cpp)")
put(core/Low.h "#pragma once\nint low();")
put(core/Low.cpp "#include \"core/Low.h\"\n#include <vector>\n#include \"Low.h\"\nint low() { return 1; }")
put(core/Up.h "#pragma once")
put(core/Up.cpp "#include \"core/Up.h\"\n  #  include \"editor/High.h\"  // deliberately upward")
put(core/Angle.cpp "#include <vector>\n#include <editor/High.h>")
put(core/Peek.cpp "#include \"editor/tests/Helper.h\"")
put(editor/tests/Helper.h "#pragma once")
put(editor/CMakeLists.txt "quill_logic_library(s_editor SOURCES High.cpp DEPS s_core)
quill_logic_library(s_editor_side SOURCES Side.cpp DEPS s_core)")
put(editor/High.h "#pragma once\n#include \"core/Low.h\"")
put(editor/High.cpp "#include \"editor/High.h\"\n#include \"editor/Shared.h\"")
put(editor/Shared.h "#pragma once\n#include \"core/Low.h\"")
put(editor/Side.cpp "#include \"editor/High.h\"")
put(verify/CMakeLists.txt "quill_logic_library(s_verify SOURCES Check.cpp DEPS s_core)
quill_logic_library(s_verify_bind SOURCES Bind.cpp DEPS s_editor)")
put(verify/Check.cpp "#include \"core/Low.h\"\n#include \"editor/Shared.h\"")
put(verify/Bind.cpp "#include \"editor/High.h\"")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${WORK}/build -G Ninja
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the scratch tree did not configure:\n${out}${err}")
endif()

set(failures "")
# target, expected to pass, text the failure must show
foreach(c IN ITEMS
    "s_core|1|-"
    "s_editor|1|-"
    "s_verify_bind|1|-"
    "s_core_up|0|core/Up.cpp includes editor/High.h: s_core_up (core) may include only core, platform"
    "s_core_angle|0|core/Angle.cpp includes editor/High.h"
    "s_core_tests_in|0|core/Peek.cpp includes editor/tests/Helper.h"
    "s_editor_side|0|editor/Side.cpp includes editor/High.h of s_editor, which s_editor_side does not link"
    "s_verify|0|verify/Check.cpp includes editor/Shared.h: s_verify (verify) may include only")
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 target)
  list(GET f 1 pass)
  list(GET f 2 says)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${target}_includes
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(pass AND NOT rc EQUAL 0)
    string(APPEND failures "\n${target}: should pass, failed:\n${out}${err}")
  elseif(NOT pass)
    string(FIND "${out}${err}" "${says}" at)
    if(rc EQUAL 0)
      string(APPEND failures "\n${target}: should fail, passed")
    elseif(at EQUAL -1)
      string(APPEND failures "\n${target}: failed without \"${says}\":\n${out}${err}")
    endif()
  endif()
endforeach()

# the check also stops the library's own build
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target s_core_up
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  string(APPEND failures "\ns_core_up: the library built despite its upward include")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "include direction check: all cases as expected")
