# Where an installation puts things (Debian layout under the install prefix): programs in bin/
# and sbin/, the plug-in modules in a folder of their own under the multiarch library folder,
# which the host finds relative to its own folder.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TV_INSTALL_PLUGINDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tesvarin/plugins)
else()
  set(TV_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/tesvarin/plugins)
endif()
file(RELATIVE_PATH TV_PLUGINDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TV_INSTALL_PLUGINDIR})
