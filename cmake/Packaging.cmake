# Installation into the standard places of a Linux desktop, and the Debian package built from it
# with `cpack -G DEB` in the build folder. The files themselves live in packaging/.

include(GNUInstallDirs)

set(PLEXA2_APP_ID com.vortaneaudio.Plexa2)
set(PLEXA2_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS plexa2 plexa2-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PLEXA2_PACKAGING_DIR}/${PLEXA2_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PLEXA2_PACKAGING_DIR}/${PLEXA2_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The project file types, so that a double click on a .songprj or .playlistprj opens the program.
install(FILES ${PLEXA2_PACKAGING_DIR}/${PLEXA2_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${PLEXA2_APP_ID}.xml)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PLEXA2_PACKAGING_DIR}/icons/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${PLEXA2_APP_ID}.png)
endforeach()
install(FILES ${PLEXA2_PACKAGING_DIR}/icons/${PLEXA2_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PLEXA2_PACKAGING_DIR}/bash-completion/plexa2-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages are installed compressed, as Debian's man expects them.
set(PLEXA2_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/plexa2-cli.1.gz)
add_custom_command(OUTPUT ${PLEXA2_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${PLEXA2_PACKAGING_DIR}/plexa2-cli.1 > ${PLEXA2_MAN_PAGE}
    DEPENDS ${PLEXA2_PACKAGING_DIR}/plexa2-cli.1
    VERBATIM)
add_custom_target(plexa2_man_page ALL DEPENDS ${PLEXA2_MAN_PAGE})
install(FILES ${PLEXA2_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plexa2)
set(CPACK_PACKAGE_VENDOR "Vortane Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion for Quen, Orvex and Zentrix multitrack players")
set(CPACK_PACKAGE_DESCRIPTION
    "Vortane Audio Plexa2 keeps a library of multitrack songs and playlists and exports them to\n"
    "the disks of Quen-A, Quen-B, Orvex and Zentrix players, verified after copying; it imports\n"
    "device content back and ejects device disks safely. Includes the plexa2-cli companion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vortane Audio <support@vortane-audio.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vortane-audio.invalid/plexa2")
# The libraries the binaries link come from dpkg-shlibdeps. The X11 libraries are opened by JUCE
# at run time, so dpkg-shlibdeps cannot see them; JACK is optional (ALSA is linked). UDisks2 is
# what "Eject" talks to, and the system bus tool gdbus comes with GLib's binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, libglib2.0-bin, libxss1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0")
include(CPack)
