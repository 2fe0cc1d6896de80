# The Debian package (cpack -G DEB, run by scripts/package): quillmark_<version>_<arch>.deb,
# depending on the packages of the shared libraries the programs load, with nothing in /etc.
set(QM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillmark)
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${QM_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillmark")
set(CPACK_PACKAGE_CONTACT "Quillmark developers <developers@quillmark.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration suite for Quillmark gaming keyboards, mice and headsets")
# CPack puts the summary first and indents every line of this; an empty line becomes " .".
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmark sets up the Quillmark family of USB gaming peripherals: the
keyboard and the mouse (on their cable or through their 2.4 GHz receiver),
the lighted mousepad and the USB headset. It remaps keys and buttons,
records macros, chooses and synchronises lighting effects and keeps
profiles for each peripheral.

The package holds the desktop app (quillmark), which lives in the system
tray, the command line client (quillmark-cli) for scripts and terminals, and
virtual peripherals (quillmark-virtual) to try them without hardware. Its
udev rule gives the user at the seat access to the peripherals, so that no
root is needed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
