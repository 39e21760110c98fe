# One static library per source folder and one GoogleTest program beside it.
#   vel_unit(<name> [DEPS libs...] [TEST_DEPS libs...] [SUBDIRS dirs...])
# Sources: every *.cpp in the folder (and in each of SUBDIRS, relative to it) except
#          *_test.cpp, *_fuzz.cpp and *_main.cpp.
# Tests:   every *_test.cpp, linked into <name>_tests with GoogleTest's main
#          (a folder may supply its own test main as test_main.cpp), labelled <name>.
function(vel_unit name)
  cmake_parse_arguments(U "" "" "DEPS;TEST_DEPS;SUBDIRS" ${ARGN})
  set(all_cpp)
  set(test_cpp)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub ${U_SUBDIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  foreach(dir ${dirs})
    file(GLOB dir_cpp CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB dir_test_cpp CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    list(APPEND all_cpp ${dir_cpp})
    list(APPEND test_cpp ${dir_test_cpp})
  endforeach()
  set(lib_cpp ${all_cpp})
  list(FILTER lib_cpp EXCLUDE REGEX "(_test|_fuzz|_main|/test_main)\\.cpp$")
  set(test_main ${CMAKE_CURRENT_SOURCE_DIR}/test_main.cpp)

  if(lib_cpp)
    add_library(${name} STATIC ${lib_cpp})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${U_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${U_DEPS} Threads::Threads)
  endif()

  if(test_cpp AND BUILD_TESTING)
    if(EXISTS ${test_main})
      add_executable(${name}_tests ${test_cpp} ${test_main})
      target_link_libraries(${name}_tests PRIVATE ${name} ${U_TEST_DEPS} GTest::gtest GTest::gmock)
    else()
      add_executable(${name}_tests ${test_cpp})
      target_link_libraries(${name}_tests PRIVATE ${name} ${U_TEST_DEPS} GTest::gtest_main GTest::gmock)
    endif()
    target_compile_definitions(${name}_tests PRIVATE
      VEL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
      VEL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    # Listing the tests may take a while under the sanitizers on a busy machine.
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS ${name})
  endif()
endfunction()

# Runs a GUI test program's ScreenFit tests (see controls/testsupport/guitestmain.h) on a
# 1280x900 screen at scale 1 and at scale 2 (640x450 logical pixels).
#   vel_screen_fit_test(<program target>)
function(vel_screen_fit_test program)
  if(NOT BUILD_TESTING)
    return()
  endif()
  foreach(scale 1 2)
    set(name ${program}.ScreenFit.1280x900@${scale})
    add_test(NAME ${name} COMMAND ${program} --gtest_filter=ScreenFit.*)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/controls/testsupport/screen-1280x900.json;QT_SCALE_FACTOR=${scale}"
      FAIL_REGULAR_EXPRESSION "Running 0 tests" TIMEOUT 600 LABELS ${program})
  endforeach()
endfunction()
