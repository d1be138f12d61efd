# lld links the many test programs several times faster than the default linker (ld.bfd), most
# of all with debug information; it is used when installed (scripts/packages.txt lists it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TV_HAVE_LLD)

# Code that adapts to AddressSanitizer (the memory tests) asks __SANITIZE_ADDRESS__, which GCC
# defines under -fsanitize=address; clang before 16 only answers __has_feature(address_sanitizer),
# so with it the macro is defined here.
if(TV_SANITIZE)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=address)
  check_cxx_source_compiles("#ifndef __SANITIZE_ADDRESS__
#error not defined
#endif
int main() { return 0; }" TV_HAVE_SANITIZE_ADDRESS_MACRO)
  unset(CMAKE_REQUIRED_FLAGS)
endif()

# Defaults shared by every target of the project: C++20, warnings, position-independent
# code (the static libraries end up inside the plug-in module) and the sanitizers.
function(tv_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TV_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
  if(TV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TV_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                            -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    if(NOT TV_HAVE_SANITIZE_ADDRESS_MACRO)
      target_compile_definitions(${target} PRIVATE __SANITIZE_ADDRESS__=1)
    endif()
  endif()
endfunction()

# tv_add_subfolders([EXCEPT names...]) -- every subfolder of the current folder, in name order,
# as a subdirectory of the build; a subfolder without a CMakeLists.txt fails the configuration.
function(tv_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND NOT child IN_LIST ARG_EXCEPT)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tv_library(name SOURCES... [DEPS...]) -- a static library of the project.
function(tv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tv_defaults(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# tv_test(name SOURCES... LIBS... [LABELS...] [FIXTURES...]) -- a GoogleTest program under CTest.
function(tv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tv_defaults(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tv_test_environment tv_testsupport_common GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  # The environment (offscreen Qt, TV_BUILD_DIR, TV_TEST_DATA) comes from tv_test_environment.
  # Under the sanitizers a test runs several times slower: the gigabyte-bound fault tests take a
  # few minutes on two loaded cores, so their limit there is longer.
  if(TV_SANITIZE)
    set(props TIMEOUT 900)
  else()
    set(props TIMEOUT 300)
  endif()
  if(ARG_LABELS)
    # gtest_discover_tests splits list values into separate properties, so several labels become
    # one ("ui-firebird"); ctest -L takes a regular expression and still finds each part.
    list(JOIN ARG_LABELS "-" label)
    list(APPEND props LABELS "${label}")
  endif()
  if(ARG_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
