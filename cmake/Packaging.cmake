# cmake --install and the .deb: one application folder holding the client, the plug-in, the updater and the
# marker that tells the client its folder belongs to the package manager; <prefix>/bin/orvane links to the
# client there, so the client still finds its plug-in beside its real path. The demo service, tests and
# benchmarks are not installed.

set(ORVANE_INSTALL_APP_DIR "lib/orvane" CACHE STRING "Application folder below the install prefix")

# Packaging installs what was built and never starts a build of every target itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS orvane RUNTIME DESTINATION ${ORVANE_INSTALL_APP_DIR})
install(TARGETS orvane_msgdlg LIBRARY DESTINATION ${ORVANE_INSTALL_APP_DIR})
# Whatever program the updater folder builds goes beside the client.
get_property(_updater_targets DIRECTORY ${PROJECT_SOURCE_DIR}/updater PROPERTY BUILDSYSTEM_TARGETS)
set(ORVANE_PACKAGED_TARGETS orvane orvane_msgdlg)
foreach(_target IN LISTS _updater_targets)
  get_target_property(_type ${_target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    install(TARGETS ${_target} RUNTIME DESTINATION ${ORVANE_INSTALL_APP_DIR})
    list(APPEND ORVANE_PACKAGED_TARGETS ${_target})
  endif()
endforeach()

file(WRITE ${PROJECT_BINARY_DIR}/install/package-managed
  "This folder belongs to the package manager: the client keeps its settings and data in the user's XDG folders.\n")
install(FILES ${PROJECT_BINARY_DIR}/install/package-managed DESTINATION ${ORVANE_INSTALL_APP_DIR})

file(RELATIVE_PATH _link_target ${CMAKE_INSTALL_PREFIX}/bin ${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_APP_DIR}/orvane)
file(CREATE_LINK ${_link_target} ${PROJECT_BINARY_DIR}/install/orvane SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/install/orvane DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.desktop DESTINATION share/applications)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/ DESTINATION share/icons
          FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane maintainers <maintainers@orvane.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for an SMS verification-code service")
set(CPACK_PACKAGE_DESCRIPTION
  "Log in to an account of the service, pick a project and rent mobile numbers for it:\n\
every number polls the service until its verification SMS arrives, the code is taken\n\
from the text by keywords and copied with one click. Also a searchable project\n\
catalogue with favourites, the account's figures and recharge orders.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, so no linked library names it; the platform plug-ins are loaded by Qt.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
