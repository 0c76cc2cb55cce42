# cmake --install and the Debian package: programs and rtfconv in bin/, the runtime
# data in share/zwatter (the programs look there when their own folder has none),
# menu entries, the icon, AppStream metadata, manual pages, the package's
# documentation, and the service of a headless server.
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

# Manual pages and the changelog, compressed as Debian keeps them (no name, no time
# in the gzip header, so the same source gives the same bytes).
find_program(ZW_GZIP gzip REQUIRED)
set(zwCompressed)
foreach(source docs/man/ZWT9Server.1 docs/man/Zwatter.1 docs/man/rtfconv.1 packaging/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(target ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
        COMMAND ${ZW_GZIP} -9nc ${CMAKE_SOURCE_DIR}/${source} > ${target}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND zwCompressed ${target})
endforeach()
add_custom_target(zw_compressed_docs ALL DEPENDS ${zwCompressed})
install(FILES ${CMAKE_BINARY_DIR}/compressed/ZWT9Server.1.gz ${CMAKE_BINARY_DIR}/compressed/Zwatter.1.gz
              ${CMAKE_BINARY_DIR}/compressed/rtfconv.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz ${zwPackaging}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zwatter)
# The smilies, credits and help are read by the client at run time, not documentation.
install(FILES ${zwPackaging}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zwatter)

# The system unit and the sysusers file only where systemd reads them: the
# package's /usr, or /usr/local. Any other prefix (~/.local, a test's folder) gets
# them only when asked with -DZW_INSTALL_SERVICE=ON (cmake -P cmake_install.cmake).
# The unit names the installed server, so it is made when the prefix is known.
install(CODE "
    if(ZW_INSTALL_SERVICE OR CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
        set(ZW_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        configure_file(\"${zwPackaging}/zwt9server.service.in\" \"${CMAKE_BINARY_DIR}/zwt9server.service\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
             FILES \"${CMAKE_BINARY_DIR}/zwt9server.service\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/sysusers.d\" TYPE FILE
             FILES \"${zwPackaging}/zwt9server.sysusers\" RENAME zwt9server.conf)
    endif()
")

# The Debian package; its dependencies are the runtime packages the binaries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zwatter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zwatter-Entwickler <zwatter@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chat für eine kleine Gruppe: Client Zwatter und Server ZWT9Server")
# The long description; cpack puts the summary above it, indents every line and
# marks the empty one as the paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zwatter ist ein deutschsprachiges Chatsystem für eine kleine Gruppe. Ein
Rechner betreibt den Zwatter 9 Server, alle anderen verbinden sich mit dem
Client Zwatter: ein gemeinsamer Raum mit formatierten Nachrichten und Smilies,
private Nachrichten und Nudges, Dateien direkt von Rechner zu Rechner und ein
Sprachchat für alle im Raum. Die Verbindungen sind mit TLS verschlüsselt.

Der Server läuft mit seinem Fenster als Programm eines Benutzers oder ohne
Bildschirm als Dienst zwt9server, der seine Benutzer in /var/lib/zwt9server
führt. Das Werkzeug rtfconv wandelt die RTF-Dateien des Chats in Text, HTML
oder JSON um.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the service's user in postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so the install prefix, and with it the unit's path, is /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# Stripped as Debian strips: no debug data, no .comment or .note sections.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/ZwStripPackage.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zwPackaging}/debian/postinst ${zwPackaging}/debian/prerm
    ${zwPackaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
