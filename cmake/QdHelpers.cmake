# Helpers that keep the per-folder CMakeLists.txt files to a line or two.
#
# Every folder below src/, tests/ and benchmarks/ that holds a CMakeLists.txt
# is picked up by qd_add_subdirectories(), so adding a subsystem never means
# editing a shared list.

function(qd_add_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       RELATIVE "${CMAKE_SOURCE_DIR}/${root}" "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    add_subdirectory("${CMAKE_SOURCE_DIR}/${root}/${dir}" "${CMAKE_BINARY_DIR}/${root}/${dir}")
  endforeach()
endfunction()

# Every test's ctest time-out. It only catches hangs: tests wait for events,
# never for the clock, so a passing test never comes near it. It leaves room
# for a machine several times slower than a quiet one (busy with twice as
# many processes as it has cores); the longest test takes well under a
# minute on a quiet machine, and a test that needs longer is split instead
# of given more.
set(QD_TEST_TIMEOUT 600)

# qd_library(NAME <target> [DEPS <targets...>] [WITH <folders below src...>])
# A static library from the *.cpp files of the calling folder (and of the
# folders WITH names, for layers that need each other). Headers are
# included by their path below src/, e.g. "common/utils/str.h".
function(qd_library)
  cmake_parse_arguments(QD "" "NAME" "DEPS;WITH" ${ARGN})
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(folder IN LISTS QD_WITH)
    list(APPEND patterns "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${QD_NAME} STATIC ${sources})
    target_include_directories(${QD_NAME} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${QD_NAME} PUBLIC ${QD_DEPS})
  else()
    add_library(${QD_NAME} INTERFACE)
    target_include_directories(${QD_NAME} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${QD_NAME} INTERFACE ${QD_DEPS})
  endif()
endfunction()

# qd_program(NAME <target> [DEPS <targets...>])
# A program from the *.cpp files of the calling folder.
function(qd_program)
  cmake_parse_arguments(QD "" "NAME" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${QD_NAME} ${sources})
  target_include_directories(${QD_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${QD_NAME} PRIVATE ${QD_DEPS})
endfunction()

# qd_add_tests(LIBS <targets...>)
# The test_*.cpp files of the calling folder are linked into one GoogleTest
# program, <folder>_tests (one link for the folder, not one per file). Each
# file is still its own target, <folder>_test_<stem> (an object library, so
# a folder may add link libraries or properties to it), and its own ctest
# entry of that name with the time-out QD_TEST_TIMEOUT, which runs in a
# process of its own only the tests written in that file
# (tests/support/file_main.cpp). Being one program, the files of a folder
# keep their helpers in an anonymous namespace and give their fixtures
# distinct names. Tests find their fixtures and helper scripts through the
# macros QD_SOURCE_DIR and QD_BINARY_DIR.
function(qd_add_tests)
  cmake_parse_arguments(QD "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  if(NOT tests)
    return()
  endif()
  qd_test_main()
  qd_recording_api()
  set(program "${prefix}_tests")
  add_executable(${program})
  target_link_libraries(${program} PRIVATE qd_test_main ${QD_LIBS} Threads::Threads)
  foreach(test_source IN LISTS tests)
    get_filename_component(stem "${test_source}" NAME_WE)
    set(test "${prefix}_${stem}")
    add_library(${test} OBJECT ${test_source})
    target_link_libraries(${test} PRIVATE qd_test_main ${QD_LIBS})
    target_precompile_headers(${test} REUSE_FROM qd_test_main)
    target_link_libraries(${program} PRIVATE ${test})
    add_test(NAME ${test} COMMAND ${program} --qd_file=${stem}.cpp
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${QD_TEST_TIMEOUT} LABELS "${rel}")
  endforeach()
endfunction()

# qd_add_python_test(NAME <name> SCRIPT <file> [ARGS <arguments...>] [PARTS <n>])
# A Python test driver as ctest entries with the time-out QD_TEST_TIMEOUT
# and the calling folder's label. With PARTS n (the driver runs its classes
# through tests/support/testparts.py) it is n entries, <name>_part<k>, each
# running every n-th test class, which ctest runs side by side.
function(qd_add_python_test)
  cmake_parse_arguments(QD "" "NAME;SCRIPT;PARTS" "ARGS" ${ARGN})
  # The system interpreter, where there is one, as the C++ tests take it for
  # their peers (tests/support/peerprocess.h): the drivers start their
  # servers and helpers with the interpreter that runs them, hundreds of
  # times, and another python3 first on PATH (a version manager's shim, an
  # interpreter whose site-packages load modules at start) may take several
  # times as long to start.
  if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter of the test drivers")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(RELATIVE_PATH label "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT QD_PARTS)
    add_test(NAME ${QD_NAME} COMMAND ${Python3_EXECUTABLE} "${QD_SCRIPT}" ${QD_ARGS})
    set_tests_properties(${QD_NAME} PROPERTIES TIMEOUT ${QD_TEST_TIMEOUT} LABELS "${label}")
    return()
  endif()
  foreach(part RANGE 1 ${QD_PARTS})
    set(test "${QD_NAME}_part${part}")
    add_test(NAME ${test} COMMAND ${Python3_EXECUTABLE} "${QD_SCRIPT}" ${QD_ARGS}
                                  --part ${part}/${QD_PARTS})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${QD_TEST_TIMEOUT} LABELS "${label}")
  endforeach()
endfunction()

# The main routine of every test program (made once), with the GoogleTest
# headers precompiled for all test files, and the standard headers that
# about half of them include besides (the files, the clock and the threads
# of the tests that run programs and peers).
function(qd_test_main)
  if(TARGET qd_test_main)
    return()
  endif()
  add_library(qd_test_main OBJECT "${CMAKE_SOURCE_DIR}/tests/support/file_main.cpp")
  target_include_directories(qd_test_main PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(qd_test_main PUBLIC
    QD_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QD_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(qd_test_main PUBLIC GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(qd_test_main PUBLIC ${QD_TEST_CODE_FLAGS})
  target_precompile_headers(qd_test_main PRIVATE <gtest/gtest.h> <gmock/gmock.h> <chrono> <fstream> <thread>)
endfunction()

# qd_recording_api()
# The library qd_recording_api: the recording stand-ins of the client API
# and of the directory client (tests/support/recording_api.h) for the test
# and benchmark programs that link it. Their answer to each operation
# instantiates that operation's records, queue and handler; compiled here
# once, they cost no compile time in the files that make a stand-in.
function(qd_recording_api)
  if(TARGET qd_recording_api)
    return()
  endif()
  add_library(qd_recording_api STATIC "${CMAKE_SOURCE_DIR}/tests/support/recording_api.cpp"
                                      "${CMAKE_SOURCE_DIR}/tests/support/recording_dap.cpp")
  target_include_directories(qd_recording_api PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(qd_recording_api PUBLIC qd_api qd_qddap GTest::gtest)
  target_compile_options(qd_recording_api PRIVATE ${QD_TEST_CODE_FLAGS})
endfunction()

# qd_benchmark(NAME <target> SOURCES <files...> LIBS <targets...>)
function(qd_benchmark)
  cmake_parse_arguments(QD "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${QD_NAME} ${QD_SOURCES})
  target_include_directories(${QD_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${QD_NAME} PRIVATE ${QD_LIBS} benchmark::benchmark)
  target_compile_options(${QD_NAME} PRIVATE ${QD_TEST_CODE_FLAGS})
endfunction()

# qd_fuzz_target(NAME <name> LIBS <targets...>)
# The libFuzzer program fuzz_<name> from fuzz_<name>.cpp of the calling folder,
# built only with -DQD_FUZZ=ON. Its seeds are the files in seeds/<name>/ there.
function(qd_fuzz_target)
  cmake_parse_arguments(QD "" "NAME" "LIBS" ${ARGN})
  if(NOT QD_FUZZ)
    return()
  endif()
  set(target fuzz_${QD_NAME})
  add_executable(${target} "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${QD_NAME}.cpp")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${QD_LIBS})
  target_compile_options(${target} PRIVATE ${QD_COVERAGE_FLAGS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${target})
endfunction()

# qd_ship_messages(<program>)
# The message resource file lies beside the program, in the build folder and
# where it is installed; the programs find it there without any option.
function(qd_ship_messages program)
  set(messages "${CMAKE_SOURCE_DIR}/src/common/errorhandler/qdresource.en")
  # A step of its own (not a post-link step), so that an edited text reaches
  # the build folder even when the program itself needs no new link.
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/qdresource.en")
  add_custom_command(OUTPUT "${copy}"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${messages}" "${copy}"
                     DEPENDS "${messages}")
  add_custom_target(${program}_messages ALL DEPENDS "${copy}")
  add_dependencies(${program} ${program}_messages)
  install(FILES "${messages}" DESTINATION bin)
endfunction()

# qd_order_start_code(<target> <list-file>)
# Lays out the code a program runs at start ahead of the rest of its code
# section, so that a start reads few pages of it: the target links with the
# linker's own script (as it prints it for these link options), into whose
# code section <list-file> (input-section patterns, written by
# scripts/start-order.py) is included first. Debuggers and valgrind still see
# one code section. Where the linker prints no script, or one without that
# section, or refuses the result, the target links as before.
function(qd_order_start_code target list_file)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-start-order")
  file(WRITE "${dir}/probe.cpp" "int main() { return 0; }\n")
  set(flags -Wl,--verbose)
  if(QD_HAVE_PACKED_RELOCATIONS)
    list(APPEND flags -Wl,-z,pack-relative-relocs)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} probe.cpp -o probe
                  WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE printed ERROR_QUIET)
  set(rule "==================================================\n")
  string(FIND "${printed}" "${rule}" first)
  string(FIND "${printed}" "${rule}" last REVERSE)
  set(head "  .text           :\n  {\n")
  string(FIND "${printed}" "${head}" text_at)
  if(first EQUAL -1 OR last LESS_EQUAL first OR text_at EQUAL -1)
    message(STATUS "${target}: the linker prints no script to order start-up code in")
    return()
  endif()
  string(LENGTH "${rule}" rule_length)
  math(EXPR start "${first} + ${rule_length}")
  math(EXPR length "${last} - ${start}")
  string(SUBSTRING "${printed}" ${start} ${length} script)
  string(REPLACE "${head}" "${head}    INCLUDE \"${list_file}\"\n" script "${script}")
  set(script_file "${dir}/${target}.ld")
  file(WRITE "${script_file}" "${script}")
  check_linker_flag(CXX "LINKER:-T,${script_file}" QD_HAVE_START_ORDER_${target})
  if(QD_HAVE_START_ORDER_${target})
    target_link_options(${target} PRIVATE "LINKER:-T,${script_file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${list_file}")
  endif()
endfunction()
