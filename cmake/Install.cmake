# Installation and the Debian package.
include(GNUInstallDirs)

install(TARGETS dawnling RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/dawnling.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.example.dawnling.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# resources/icons/hicolor is laid out as the theme is: <size>x<size>/apps/dawnling.png
# and scalable/apps/dawnling.svg.
install(DIRECTORY resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN dawnling.png PATTERN dawnling.svg)

# The one settings file every user of the machine shares. Any user may replace it:
# world-writable, and not sticky, or no user could save over another's file. The
# program only ever writes it by renaming a fresh file of its own into place and never
# reads or writes through a link there, so no user can make another's program read or
# write anything else.
install(DIRECTORY DESTINATION /var/lib/dawnling
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
                              GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dawnling)
set(CPACK_PACKAGE_VENDOR "Dawnling team")
set(CPACK_PACKAGE_CONTACT "Dawnling team <dawnling@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Alarm clock in the notification area (Рассветник)")
set(CPACK_PACKAGE_DESCRIPTION
    "Dawnling wakes you at the time you set: it sets the output volume, plays a wave file
once or in a loop and shows your message. It lives in the notification area and can
start with every desktop session. The settings are shared by all users of the machine.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dawnling.example.org/")
# Depends: the shared libraries the program links against, found by dpkg-shlibdeps
# (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, sound-theme-freedesktop")
# postinst: the settings folder's mode when the folder was already there; postrm: purge
# removes the shared settings, remove keeps them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/StagedModes.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
