# Precompiled headers shared between targets. The Qt Widgets and GoogleTest headers take most of
# the compile time of a file that includes them, so each is compiled once for the whole build:
# tv_pch_qt (Qt) is reused by every project library that uses Qt Widgets, tv_pch_qt_tests (Qt,
# GoogleTest and GoogleMock) by every test program that uses Qt Widgets, and tv_pch_tests
# (GoogleTest and GoogleMock) by the other test programs. A target whose compile options differ
# from the ones the headers were compiled with (the fuzz targets and the libraries instrumented
# for them, the plug-in module) compiles the headers itself as before.
# tv_share_precompiled_headers() runs once, at the end of the configuration, when every target
# and its links are known.
option(TV_PCH "Share precompiled Qt Widgets and GoogleTest headers between targets" ON)
# GCC 12 compiles a test program with the shared headers to code that trips its -Warray-bounds
# and -Wstringop-overflow (false positives inside libstdc++'s std::string, which -Werror turns
# into failures), so with GCC only the libraries share them.
if(TV_PCH AND TV_BUILD_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TV_PCH_TESTS ON)
else()
  set(TV_PCH_TESTS OFF)
endif()

# Sets VAR to the targets whose headers TARGET compiles with: the ones it links, and what they
# pass on to their users (not what they only link, $<LINK_ONLY:...>), through any depth.
function(tv_compile_deps target var)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  while(queue)
    list(POP_FRONT queue t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND queue ${deps})
    endif()
  endwhile()
  set(${var} ${seen} PARENT_SCOPE)
endfunction()

# Every target defined in DIR and its subdirectories, in VAR.
function(tv_targets_below dir var)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tv_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(tv_share_precompiled_headers)
  if(NOT TV_PCH)
    return()
  endif()
  set(qt_headers <QApplication> <QWidget> <QString>)
  set(test_headers <gtest/gtest.h> <gmock/gmock.h>)
  set(pch ${PROJECT_SOURCE_DIR}/cmake/pch)
  # The headers' owners: built like any target of their kind, so that their compile options are
  # the ones of the targets that reuse them.
  add_library(tv_pch_qt STATIC ${pch}/Empty.cpp)
  tv_defaults(tv_pch_qt)
  target_link_libraries(tv_pch_qt PRIVATE Qt6::Widgets)
  target_precompile_headers(tv_pch_qt PRIVATE ${qt_headers})
  if(TV_PCH_TESTS)
    add_executable(tv_pch_tests ${pch}/Main.cpp)
    tv_defaults(tv_pch_tests)
    target_link_libraries(tv_pch_tests PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(tv_pch_tests PRIVATE ${test_headers})
    add_executable(tv_pch_qt_tests ${pch}/Main.cpp)
    tv_defaults(tv_pch_qt_tests)
    target_link_libraries(tv_pch_qt_tests PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
    target_precompile_headers(tv_pch_qt_tests PRIVATE ${test_headers} ${qt_headers})
  endif()
  get_property(fuzzed GLOBAL PROPERTY TV_FUZZ_INSTRUMENTED)
  get_property(fuzz_targets GLOBAL PROPERTY TV_FUZZ_TARGETS)
  tv_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(sources ${t} SOURCES)
    if(NOT t MATCHES "^tv_|^test_|_tests?$" OR t MATCHES "^tv_pch_" OR t IN_LIST fuzzed
       OR t IN_LIST fuzz_targets OR NOT sources MATCHES "\\.cpp")
      continue()
    endif()
    tv_compile_deps(${t} deps)
    # Qt's modules add compile options of their own: a target that uses Qt without Qt Widgets
    # matches none of the owners.
    set(qt FALSE)
    set(other_qt FALSE)
    foreach(dep IN LISTS deps)
      if(dep STREQUAL "Qt6::Widgets")
        set(qt TRUE)
      elseif(dep MATCHES "^Qt6::")
        set(other_qt TRUE)
      endif()
    endforeach()
    if(other_qt AND NOT qt)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE" AND "GTest::gtest" IN_LIST deps AND TV_PCH_TESTS)
      if(qt)
        target_precompile_headers(${t} REUSE_FROM tv_pch_qt_tests)
      else()
        target_precompile_headers(${t} REUSE_FROM tv_pch_tests)
      endif()
    elseif(type STREQUAL "STATIC_LIBRARY" AND qt AND NOT "GTest::gtest" IN_LIST deps)
      target_precompile_headers(${t} REUSE_FROM tv_pch_qt)
    endif()
  endforeach()
endfunction()
