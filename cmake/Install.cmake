# Installation and the Debian package.
include(GNUInstallDirs)

install(TARGETS dawnling RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The wake helper gets its one capability from the package's postinst.
install(TARGETS dawnling-wake RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
install(FILES packaging/dawnling.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.example.dawnling.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# resources/icons/hicolor is laid out as the theme is: <size>x<size>/apps/dawnling.png
# and scalable/apps/dawnling.svg.
install(DIRECTORY resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN dawnling.png PATTERN dawnling.svg)

# What Debian asks of every package besides the program: the copyright file as it is,
# the changelog and the manual pages gzipped with -9n (no name or time stamp inside, so
# the same source gives the same package), and lintian's override for the settings
# folder, which says why it is world-writable.
find_program(GZIP gzip REQUIRED)
set(DAWNLING_GZIPPED)
foreach(doc debian/changelog man/dawnling.1 man/ru/dawnling.1)
  set(plain ${CMAKE_BINARY_DIR}/packaging/${doc})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${doc} ${plain}
    COMMAND ${GZIP} -9nf ${plain}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc} VERBATIM)
  list(APPEND DAWNLING_GZIPPED ${plain}.gz)
endforeach()
add_custom_target(dawnling_docs ALL DEPENDS ${DAWNLING_GZIPPED})
install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/dawnling.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/man/ru/dawnling.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dawnling)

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
# Wrapped within 80 columns: apt and dpkg show the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Dawnling wakes you at the time you set: it sets the output volume, plays
a wave file once or in a loop and shows your message. It lives in the
notification area and can start with every desktop session. Its interface
is in Russian. The settings are shared by all users of the machine.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dawnling.example.org/")
# Depends: the shared libraries the program links against, found by dpkg-shlibdeps
# (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# And setcap (libcap2-bin), with which the install script gives the wake helper its one
# capability, and the sound libraries, which the program opens when it first plays or
# sets a level rather than linking them; the libraries found above are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, libpulse0, libsndfile1")
# Recommends, not Depends: the program works without each of them. Without the window
# font (fonts-wine) a font of close widths stands in, without the sound theme the alarm
# plays a tone of its own, and without Qt's translations (qt6-translations-l10n) Qt's
# own dialogs and buttons, such as the file chooser's, are in English. On scaled screens
# the windows draw with a scalable font of the same widths (fonts-liberation). Qt's
# Wayland plugin (qt6-wayland) lets the program run natively in a Wayland session; without
# it, it runs through XWayland where the session has one, and a session with neither ends
# the start with a message saying so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wine, fonts-liberation, sound-theme-freedesktop, qt6-translations-l10n, qt6-wayland")
# postinst: the settings folder's mode when the folder was already there; postrm: purge
# removes the shared settings, remove keeps them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
                                       ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/StagedModes.cmake
                            ${CMAKE_SOURCE_DIR}/packaging/debian/StripComment.cmake)
set(CPACK_DAWNLING_STRIP ${CMAKE_STRIP})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
