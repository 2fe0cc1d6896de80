# What `cmake --install` puts under the prefix (GNUInstallDirs): the programs, the data supplied
# with them, the man pages, the desktop entry, icons and metainfo, bash completion and the udev
# rule. Every destination is relative, so that nothing goes outside the prefix.
include(GNUInstallDirs)

foreach(program quillmark quillmark-cli quillmark-virtual quillmark-audio)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

# The data the programs find from their bin/ folder (platform/data_paths.cpp).
install(DIRECTORY data/DefaultData data/lang data/skin data/udev
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmark)

# The udev rule where udev reads the rules of packages: lib/udev/rules.d under the prefix (not
# taken from udev.pc, which machines without udev lack). Named to sort before 73-seat-late.rules,
# which turns the uaccess tag into access for the user at the seat.
install(FILES data/udev/70-quillmark.rules DESTINATION lib/udev/rules.d)

install(FILES data/desktop/org.quillmark.Quillmark.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/desktop/org.quillmark.Quillmark.metainfo.xml
               ${PROJECT_BINARY_DIR}/org.quillmark.Quillmark.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/org.quillmark.Quillmark.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/org.quillmark.Quillmark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/icons/org.quillmark.Quillmark.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

install(FILES data/completion/quillmark-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

add_subdirectory(man)
