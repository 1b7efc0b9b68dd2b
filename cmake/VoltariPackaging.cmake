# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in a built tree makes
# voltari_<version>_<arch>.deb from what `cmake --install` lays out.

# What Debian wants beside the programs: the copyright and a compressed
# changelog under /usr/share/doc/voltari. The version has no Debian revision
# (the package is built from this tree, not from a separate upstream
# release), so it is a native package and its changelog is changelog.gz.
set(voltari_changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
execute_process(COMMAND date -u -R -d "${VOLTARI_RELEASE_DATE} 12:00:00 UTC"
                OUTPUT_VARIABLE VOLTARI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${voltari_changelog} @ONLY)
add_custom_command(
  OUTPUT ${voltari_changelog}.gz
  COMMAND gzip -9 -n -k -f ${voltari_changelog}
  DEPENDS ${voltari_changelog}
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${voltari_changelog}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${voltari_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/voltari)

# The collector's systemd service and its settings, for a system-wide
# installation into /usr (the package) only: the unit runs /usr/bin/voltari-cli
# and its settings belong in /etc/default, which no other prefix has.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         FILES \"${CMAKE_SOURCE_DIR}/packaging/voltari-collect.service\")
    file(INSTALL DESTINATION \"/etc/default\" TYPE FILE RENAME voltari-collect
         FILES \"${CMAKE_SOURCE_DIR}/packaging/voltari-collect.default\")
  endif()")

set(CPACK_PACKAGE_NAME voltari)
set(CPACK_PACKAGE_VENDOR "The Voltari developers")
set(CPACK_PACKAGE_CONTACT "The Voltari developers <voltari@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data logger for a serial digital multimeter")
set(CPACK_PACKAGE_INSTALL_DIRECTORY voltari)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
# Debian ships stripped programs; the debug information stays in the build.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # voltari_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the programs and the plugin link
# (dpkg-shlibdeps), never from a hand-written list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The window and its printouts are laid out for Arial's metrics; Liberation
# Sans has them. Without it the text only looks different.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
# The summary above is the first line; CPack indents these lines and turns
# the empty one into the paragraph break. No line may start with a dot.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Voltari records the readings a handheld digital multimeter streams over a
serial line: a panel that mimics the meter, a grid of every reading, a trend
chart, and log files that can be reopened, printed, and exported as Excel
workbooks (xls and xlsx) or CSV.

voltari-cli does the same without a window, for scripts and servers: it
lists, exports and prints logs, records from the meter, publishes readings
to an MQTT broker, archives every meter on a broker (a systemd service,
disabled until configured), and simulates a meter for testing.")
# The collector's settings are the administrator's (conffiles); postinst
# makes the service's system user, with adduser, and /etc/voltari for its
# password files, which postrm takes on purge when it is empty.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# Control files with the modes dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
