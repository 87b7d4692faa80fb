# Installation and the Debian package.
include(GNUInstallDirs)

install(TARGETS dawnling RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/dawnling.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/org.example.dawnling.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/dawnling-${size}.png)
    install(FILES resources/icons/dawnling-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME dawnling.png)
  endif()
endforeach()

# The one settings file every user of the machine shares. Any user may replace it;
# the program only ever writes it by renaming a fresh file of its own into place and
# never follows a link there, so no user can make another's program write elsewhere.
install(DIRECTORY DESTINATION /var/lib/dawnling
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
                              GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dawnling)
set(CPACK_PACKAGE_VENDOR "Dawnling team")
set(CPACK_PACKAGE_CONTACT "Dawnling team <dawnling@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Alarm clock in the notification area (Рассветник)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, sound-theme-freedesktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
