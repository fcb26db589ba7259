# cmake --install on Windows: one portable application folder with the client, the updater and the plug-in.
# scripts/build-windows adds the libraries they need and makes the zip and the installer from it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS orvane orvane_updater RUNTIME DESTINATION .)
install(TARGETS orvane_msgdlg LIBRARY DESTINATION .)
set(ORVANE_PACKAGED_TARGETS orvane orvane_msgdlg orvane_updater)
