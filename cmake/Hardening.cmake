# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all: fortified C library
# functions, the stack protector and stack clash protection, format checks, read-only relocations
# bound at start (relro, bind-now); PIE is the compiler's default. Every normal build has them, so
# that the packages are made of what the tests ran. Optimisation and debug information stay the
# build type's, and the file prefix map is left out (it names the source folder, which would keep
# ccache from sharing objects between checkouts). Sanitizer and fuzz builds go without: fortified
# functions hide accesses from AddressSanitizer. A Debug build (-O0) cannot fortify.
option(TV_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
set(TV_HARDENING_ACTIVE OFF)
if(TV_HARDENING AND NOT TV_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TV_HARDENING_ACTIVE ON)
  find_program(TV_DPKG_BUILDFLAGS dpkg-buildflags)
  set(compile "")
  set(link "")
  if(TV_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${TV_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-f(file|debug|macro)-prefix-map=.*)$")
      if(kind STREQUAL "LDFLAGS")
        list(APPEND link ${flags})
      else()
        list(APPEND compile ${flags})
      endif()
    endforeach()
  else()
    set(compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection
                -Wformat -Werror=format-security)
    set(link -Wl,-z,relro -Wl,-z,now)
  endif()
  list(REMOVE_DUPLICATES compile)
  add_compile_options(${compile})
  add_link_options(${link})
  message(STATUS "Hardening: ${compile} ${link}")
endif()
