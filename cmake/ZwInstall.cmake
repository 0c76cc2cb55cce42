# cmake --install and the Debian package: programs and rtfconv in bin/, the runtime
# data in share/zwatter (the programs look there when their own folder has none),
# menu entries, the icon, AppStream metadata, and the service of a headless server.
set(zwPackaging ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS ZWT9Server Zwatter rtfconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zwatter
        PATTERN README.md EXCLUDE)

install(FILES ${zwPackaging}/org.zwatter.Zwatter.desktop ${zwPackaging}/org.zwatter.ZWT9Server.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${zwPackaging}/org.zwatter.Zwatter.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${zwPackaging}/icons/zwatter.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${zwPackaging}/icons/zwatter-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zwatter.png)
endforeach()

# systemd looks for units and sysusers files below the prefix's lib/, not LIBDIR.
# The unit names the installed server, so it is made when the prefix is known: at
# install time (cmake --install --prefix, or the package's /usr).
install(CODE "
    set(ZW_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${zwPackaging}/zwt9server.service.in\" \"${CMAKE_BINARY_DIR}/zwt9server.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         FILES \"${CMAKE_BINARY_DIR}/zwt9server.service\")
")
install(FILES ${zwPackaging}/zwt9server.sysusers DESTINATION lib/sysusers.d RENAME zwt9server.conf)

# The Debian package; its dependencies are the runtime packages the binaries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zwatter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zwatter-Entwickler <zwatter@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chat für eine kleine Gruppe: Client Zwatter und Server ZWT9Server")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Chat für eine kleine Gruppe: Client Zwatter und Server ZWT9Server
 Ein Rechner betreibt den Zwatter 9 Server, alle anderen verbinden sich mit
 Zwatter: ein gemeinsamer Raum, private Nachrichten, Dateien und Sprachchat.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so the install prefix, and with it the unit's path, is /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zwPackaging}/debian/postinst ${zwPackaging}/debian/prerm
    ${zwPackaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
