# SPDX-License-Identifier: MIT
# Install layout and the Debian package.
#
# The station lives in /opt/sorvelin, owned by root and writable by no one else: Qt also loads plugins and
# qt.conf from the executable's folder, so a writable folder would let its writers run code as whoever
# starts the station. The settings file the station reads and writes beside itself is therefore a link
# into /var/lib/sorvelin, which postinst gives to the group sorvelin; an upgrade never touches it.
#
# The layout is fixed (the desktop entry and the units name /opt/sorvelin/...), so destinations
# are absolute and CMAKE_INSTALL_PREFIX plays no part: `cmake --install` writes the system's folders
# (stage it with DESTDIR), and cpack stages the same through DESTDIR.

set(SORVELIN_APP_DIR /opt/sorvelin)
set(SORVELIN_STATE_DIR /var/lib/sorvelin)
set(_sorvelin_pkg "${PROJECT_SOURCE_DIR}/packaging")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS sorvelin RUNTIME DESTINATION ${SORVELIN_APP_DIR})
install(FILES "${_sorvelin_pkg}/cxTurkce.ini" "${_sorvelin_pkg}/dvayarlar.ini.example"
        DESTINATION ${SORVELIN_APP_DIR})
# Made here, not kept in git: a link in the source tree would follow every checkout to wherever it points.
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
file(CREATE_LINK "${SORVELIN_STATE_DIR}/dvayarlar.ini" "${PROJECT_BINARY_DIR}/packaging/dvayarlar.ini" SYMBOLIC)
install(FILES "${PROJECT_BINARY_DIR}/packaging/dvayarlar.ini" DESTINATION ${SORVELIN_APP_DIR})
install(FILES "${_sorvelin_pkg}/sorvelin-autostart.desktop" DESTINATION ${SORVELIN_APP_DIR}/kiosk)
install(FILES "${_sorvelin_pkg}/sorvelin.desktop" DESTINATION /usr/share/applications)
install(FILES "${_sorvelin_pkg}/sorvelin-256.png" DESTINATION /usr/share/icons/hicolor/256x256/apps
        RENAME sorvelin.png)
install(FILES "${_sorvelin_pkg}/sorvelin.svg" DESTINATION /usr/share/icons/hicolor/scalable/apps)
install(FILES "${_sorvelin_pkg}/sorvelin.service" DESTINATION /usr/lib/systemd/user)
# The kiosk unit (installed, never enabled by the package) and the launcher it starts, beside the station
# it finds by its own folder.
install(FILES "${_sorvelin_pkg}/sorvelin-kiosk.service" DESTINATION /usr/lib/systemd/system)
install(PROGRAMS "${_sorvelin_pkg}/sorvelin-kiosk" DESTINATION ${SORVELIN_APP_DIR})

set(SORVELIN_PACKAGE_MAINTAINER "Sorvelin <destek@sorvelin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# What Debian asks of every package's documentation folder: the licence in the machine-readable format and
# the changelog, compressed to the maximum and without the name and time that would change every build.
set(SORVELIN_DOC_DIR /usr/share/doc/sorvelin)
install(FILES "${_sorvelin_pkg}/doc/copyright" DESTINATION ${SORVELIN_DOC_DIR})
configure_file("${_sorvelin_pkg}/doc/changelog.in" "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
execute_process(COMMAND gzip -9nc "${PROJECT_BINARY_DIR}/packaging/changelog"
                OUTPUT_FILE "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
                RESULT_VARIABLE _sorvelin_gzip)
if(NOT _sorvelin_gzip EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package's changelog: ${_sorvelin_gzip}")
endif()
# A native package (no Debian revision in its version): changelog.gz, not changelog.Debian.gz.
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION ${SORVELIN_DOC_DIR})
# For the chain's central Prometheus, not for the station: alert rules, their tests and example
# configuration, to copy from here (see the README, "Alerts for a chain's stations").
install(FILES "${_sorvelin_pkg}/prometheus/sorvelin-alerts.yml" "${_sorvelin_pkg}/prometheus/sorvelin-alerts.test.yml"
              "${_sorvelin_pkg}/prometheus/prometheus.example.yml" "${_sorvelin_pkg}/prometheus/targets.example.yml"
        DESTINATION ${SORVELIN_DOC_DIR}/examples/prometheus)


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvelin)
# CPack's default keeps only three parts of the version.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Sorvelin")
set(CPACK_PACKAGE_CONTACT "${SORVELIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fiyat gör istasyonu / price-check station for retail shops")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Mağaza için fiyat gör istasyonu: okutulan barkodun ürün adını, birimini ve"
    "fiyatlarını dükkânın Firebird veritabanından okuyup büyük yazıyla gösterir."
    ""
    "A price-check station for retail shops: shows the name, unit and prices of"
    "a scanned barcode in large type, read from the shop's Firebird database.")
set(CPACK_SET_DESTDIR ON)
# Nothing installs under the prefix; "/" keeps cpack from packaging an empty /usr/local.
set(CPACK_INSTALL_PREFIX /)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
if(NOT SORVELIN_SANITIZE)
  set(CPACK_STRIP_FILES ON)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORVELIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Architecture: CPack asks dpkg --print-architecture, the build machine's. A cross build names its target's,
# and dpkg-shlibdeps, which CPack runs for Depends, must then read the target's libraries and their
# packages: it takes the architecture from DEB_HOST_ARCH, set in cpack's environment by the file below.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t "${CMAKE_LIBRARY_ARCHITECTURE}"
                  OUTPUT_VARIABLE _sorvelin_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE _sorvelin_deb_arch_rc)
  if(NOT _sorvelin_deb_arch_rc EQUAL 0 OR _sorvelin_deb_arch STREQUAL "")
    message(FATAL_ERROR "No Debian architecture for '${CMAKE_LIBRARY_ARCHITECTURE}' (dpkg-architecture, dpkg-dev)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_sorvelin_deb_arch}")
  file(WRITE "${PROJECT_BINARY_DIR}/packaging/CPackCross.cmake"
       "set(ENV{DEB_HOST_ARCH} \"${_sorvelin_deb_arch}\")\n")
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/packaging/CPackCross.cmake")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for postinst; the fonts stand in for Verdana and Tahoma; the xcb platform plugin is only
# recommended by Qt, and the station cannot open a window without it. Speech: the engine's library comes
# by its link (libespeak-ng1, and libpulse0 and libasound2 for the sound), its Turkish voice is data. The
# kiosk launcher stops the station through pkill.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fonts-dejavu-core, qt6-qpa-plugins, espeak-ng-data, procps")
# Qt's own Turkish texts for its dialogs; the image formats plugins give WebP to the products' pictures
# (PNG and JPEG need nothing more); the kiosk unit's compositor, the Xwayland Debian's cage will not start
# without, and Qt's Wayland plugin the station draws through there. Recommended only: a desktop station
# needs none of them, and apt installs recommendations by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-image-formats-plugins, cage, xwayland, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${_sorvelin_pkg}/preinst;${_sorvelin_pkg}/postinst;${_sorvelin_pkg}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/demo-output/" "/\\\\.cache/")

include(CPack)
