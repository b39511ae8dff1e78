# Small helpers so that each folder's CMakeLists.txt stays a few lines.

function(tw_add_tree root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# tw_library(NAME tw_x [QT] [DEPS ...] [SOURCES ...])
# Without SOURCES every .cpp in the folder (not its subfolders) is compiled.
function(tw_library)
  cmake_parse_arguments(A "QT" "NAME" "DEPS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  if(A_QT)
    set_target_properties(${A_NAME} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# tw_test(NAME x [NO_QT] [QT_MAIN] [FIXTURES name] [DEPS ...])
# One binary per test folder from its *_test.cpp files. NO_QT adds a test that
# fails when the binary links any Qt library. QT_MAIN gives a main() that
# creates a QApplication (offscreen in CTest). FIXTURES names the CTest
# fixture whose set-up step must run before the binary's tests.
function(tw_test)
  cmake_parse_arguments(A "NO_QT;QT_MAIN" "NAME;FIXTURES" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${A_NAME} ${srcs})
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${A_NAME} PRIVATE
    TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TW_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  if(A_QT_MAIN)
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} tw_test_qtmain GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(A_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED ${A_FIXTURES})
  endif()
  # Tests named TakePictures only make pictures to look at: scripts/take-pictures
  # runs them, the test list leaves them out.
  gtest_discover_tests(${A_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${A_NAME}."
    TEST_FILTER "-*.TakePictures" PROPERTIES ${props})
  if(A_NO_QT)
    add_test(NAME ${A_NAME}.links_no_qt
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-no-qt $<TARGET_FILE:${A_NAME}>)
  endif()
endfunction()

# tw_bench(NAME x DEPS ...): one Google Benchmark program from the folder's .cpp files.
function(tw_bench)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${A_NAME} ${srcs})
  target_include_directories(bench_${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(bench_${A_NAME} PRIVATE TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(bench_${A_NAME} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# tw_fuzz(NAME x DEPS ... [SOURCES ...] [DEFINES ...]): one libFuzzer target
# from the folder's .cpp files (or the SOURCES given), built with DEFINES.
function(tw_fuzz)
  cmake_parse_arguments(A "" "NAME" "DEPS;SOURCES;DEFINES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  add_executable(fuzz_${A_NAME} ${srcs})
  target_compile_definitions(fuzz_${A_NAME} PRIVATE ${A_DEFINES})
  target_include_directories(fuzz_${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${A_NAME} PRIVATE ${A_DEPS})
  target_link_options(fuzz_${A_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()
