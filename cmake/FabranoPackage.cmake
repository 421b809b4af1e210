# What the package adds around the program: the menu entry, the tray's autostart entry (off), the
# headless schedule's systemd unit with its default settings, and the .deb made by cpack -G DEB
# (scripts/package.sh). Paths follow the install prefix; the package is built with /usr.

set(FABRANO_SERVICE_USER fabrano-backup)
set(FABRANO_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/fabrano-backup)
set(FABRANO_REGISTRY_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/fabrano-backup/registry)
set(FABRANO_STATE_DIR ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/fabrano-backup)
# The service's settings live in its state folder, the one place it may write: each run records
# itself there (LASTBACKTIME, the history, the last result). The package ships only the default
# the post-install script copies there once.
set(FABRANO_CONFIG_FILE ${FABRANO_STATE_DIR}/config.ini)
set(FABRANO_DEFAULT_CONFIG ${CMAKE_INSTALL_FULL_DATAROOTDIR}/fabrano-backup/config.ini)
set(FABRANO_DOC_DIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/fabrano-backup)
set(FABRANO_AUTOSTART_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/fabrano-backup.desktop)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
foreach(file fabrano-backup.service config.ini conffiles postinst prerm postrm)
  configure_file(${packaging}/${file}.in ${generated}/${file} @ONLY)
endforeach()

# The desktop entries start the tray application, which only a build with the desktop has.
if(FABRANO_BUILD_GUI)
  install(FILES ${packaging}/fabrano-backup.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  # Same name as the menu entry: a user's copy of that entry in ~/.config/autostart overrides this one.
  install(FILES ${packaging}/fabrano-backup-autostart.desktop
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart RENAME fabrano-backup.desktop)
endif()
install(FILES ${generated}/fabrano-backup.service DESTINATION lib/systemd/system)
install(FILES ${generated}/config.ini DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fabrano-backup)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${FABRANO_DOC_DIR})

set(CPACK_PACKAGE_NAME fabrano-backup)
set(CPACK_PACKAGE_VENDOR "Fabrano Backup")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Backups of an ERP's Firebird database, from the tray or on a schedule")
set(CPACK_PACKAGE_DESCRIPTION "Runs gbak on the ERP's Firebird database, gives each backup a time-stamped name,
packs it into a numbered ZIP or CAB archive, copies it to further destinations
and deletes the oldest dated copies. A tray application for the desktop, and a
headless schedule for servers (the fabrano-backup systemd unit, not enabled).")
set(CPACK_PACKAGE_CONTACT "Fabrano Backup maintainers <maintainers@fabrano-backup.example>" CACHE STRING
    "Maintainer of the .deb")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries dpkg-shlibdeps finds: the backup tool and the engine it opens a local
# database with, adduser for the service's user, and with the desktop Qt's platform plugins for
# the tray.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-utils, firebird3.0-server-core, adduser")
if(FABRANO_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/postinst ${generated}/prerm ${generated}/postrm)
# The one conffile is the tray's autostart entry.
if(FABRANO_BUILD_GUI)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/conffiles)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
