# The Debian package: the installation layout below /usr/lib/volumetra (the program finds
# bin/version.txt, config.txt and manual/ beside itself), the commands on the PATH, the desktop
# entry, icon, AppStream data, manual pages and the reminder's systemd units. scripts/package.sh
# builds it with cpack in a Release build folder.
set(VOLUMETRA_LIBDIR lib/volumetra)
set(VOLUMETRA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(VOLUMETRA_STAGE ${CMAKE_BINARY_DIR}/package)

install(TARGETS volumetra volumetra-db volumetra-mail volumetra-report volumetra-balance-sim
        RUNTIME DESTINATION ${VOLUMETRA_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/version.txt DESTINATION ${VOLUMETRA_LIBDIR}/bin)

# The installation's config.txt is the administrator's file in /etc; the program reads it beside
# itself through a link, and the manual, one of the shared files, in the same way.
file(MAKE_DIRECTORY ${VOLUMETRA_STAGE})
file(CREATE_LINK /etc/volumetra/config.txt ${VOLUMETRA_STAGE}/config.txt SYMBOLIC)
file(CREATE_LINK ../../share/volumetra/manual ${VOLUMETRA_STAGE}/manual SYMBOLIC)
install(FILES ${VOLUMETRA_STAGE}/config.txt ${VOLUMETRA_STAGE}/manual DESTINATION ${VOLUMETRA_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/manual/ DESTINATION share/volumetra/manual)
install(FILES ${VOLUMETRA_PACKAGING}/config.txt DESTINATION /etc/volumetra)

foreach(command volumetra volumetra-db volumetra-mail volumetra-report volumetra-balance-sim)
    configure_file(${VOLUMETRA_PACKAGING}/command.in ${VOLUMETRA_STAGE}/${command} @ONLY)
    install(PROGRAMS ${VOLUMETRA_STAGE}/${command} DESTINATION bin)
endforeach()

install(FILES ${VOLUMETRA_PACKAGING}/volumetra.desktop DESTINATION share/applications)
install(FILES ${VOLUMETRA_PACKAGING}/volumetra.svg DESTINATION share/icons/hicolor/scalable/apps)
configure_file(${VOLUMETRA_PACKAGING}/volumetra.metainfo.xml.in ${VOLUMETRA_STAGE}/volumetra.metainfo.xml @ONLY)
install(FILES ${VOLUMETRA_STAGE}/volumetra.metainfo.xml DESTINATION share/metainfo)
install(FILES ${VOLUMETRA_PACKAGING}/volumetra-reminders.service ${VOLUMETRA_PACKAGING}/volumetra-reminders.timer
        DESTINATION lib/systemd/system)

# Manual pages and the changelog, compressed as Debian wants them: gzip -9, no name or time.
find_program(GZIP gzip REQUIRED)
set(VOLUMETRA_MAN_PAGES volumetra.1 volumetra-db.1 volumetra-mail.1 volumetra-report.1 volumetra-balance-sim.1)
foreach(page ${VOLUMETRA_MAN_PAGES})
    configure_file(${VOLUMETRA_PACKAGING}/man/${page} ${VOLUMETRA_STAGE}/man/${page} @ONLY)
    execute_process(COMMAND ${GZIP} -9nf ${VOLUMETRA_STAGE}/man/${page})
    install(FILES ${VOLUMETRA_STAGE}/man/${page}.gz DESTINATION share/man/man1)
endforeach()
configure_file(${VOLUMETRA_PACKAGING}/changelog ${VOLUMETRA_STAGE}/changelog @ONLY)
execute_process(COMMAND ${GZIP} -9nf ${VOLUMETRA_STAGE}/changelog)
install(FILES ${VOLUMETRA_STAGE}/changelog.gz ${VOLUMETRA_PACKAGING}/copyright DESTINATION share/doc/volumetra)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volumetra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "Volumetra developers <developers@volumetra.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inventory and gravimetric check of piston pipettes")
# The synopsis above is the first line; cpack indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Volumetra keeps a laboratory's inventory of piston pipettes and runs their
periodic gravimetric check: weighings typed or read from a balance on a serial
port become volumes through a conversion factor from temperature, air pressure
and humidity, and each test volume and channel is judged against the checking
method's limits, with its measurement uncertainty.
.
Records are kept in one SQLite database or on a PostgreSQL server that several
workstations share, with an audit trail, printed check reports, pipette
histories, due lists and e-mail reminders.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins, so invisible to dpkg-shlibdeps: the database drivers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VOLUMETRA_PACKAGING}/conffiles ${VOLUMETRA_PACKAGING}/postinst ${VOLUMETRA_PACKAGING}/prerm
    ${VOLUMETRA_PACKAGING}/postrm)
include(CPack)
