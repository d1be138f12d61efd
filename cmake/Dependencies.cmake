# The project's third-party libraries, all from Debian packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Charts)
find_library(FBCLIENT_LIBRARY fbclient REQUIRED)
find_path(FBCLIENT_INCLUDE_DIR firebird/Interface.h REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES IMPORTED_LOCATION ${FBCLIENT_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${FBCLIENT_INCLUDE_DIR})
# Boost.Asio and Boost.Beast (header-only): the web server's connections and request parsing.
find_package(Boost 1.74 REQUIRED)
# libxcb: the X server is asked about host windows that are not Qt widgets of this process.
pkg_check_modules(TV_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
if(TV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # QTest: the window tests click and type into the widgets.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  include(GoogleTest)
  # The tests' scripted HTTP servers and clients. Debian ships cpp-httplib compiled; its
  # pkg-config entry carries the library and the feature macros it was built with, which every
  # user must share.
  pkg_check_modules(TV_CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(httplib::httplib ALIAS PkgConfig::TV_CPPHTTPLIB)
endif()
if(TV_BUILD_BENCH)
  # The XML packet reader's floor: pugixml parsing the same bytes (bench/packet).
  find_package(pugixml REQUIRED)
endif()
set(CMAKE_AUTOMOC OFF)
