# Where an installation puts things (Debian layout under the install prefix): programs in bin/
# and sbin/, the plug-in modules in a folder of their own under the multiarch library folder,
# which the host finds relative to its own folder, and the command line's render module beside
# that folder.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TV_INSTALL_PKGLIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tesvarin)
else()
  set(TV_INSTALL_PKGLIBDIR ${CMAKE_INSTALL_LIBDIR}/tesvarin)
endif()
set(TV_INSTALL_PLUGINDIR ${TV_INSTALL_PKGLIBDIR}/plugins)
file(RELATIVE_PATH TV_PLUGINDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TV_INSTALL_PLUGINDIR})
# The command line's render module (libtesvarin-render.so) lies in the package's library folder.
file(RELATIVE_PATH TV_RENDERDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TV_INSTALL_PKGLIBDIR})
