# The version header, install rules and the Debian package (cpack -G DEB, or scripts/package.sh).
include(GNUInstallDirs)

configure_file(${CMAKE_SOURCE_DIR}/cli/Version.h.in ${CMAKE_BINARY_DIR}/generated/cli/Version.h @ONLY)
target_include_directories(brenvik_cli PUBLIC ${CMAKE_BINARY_DIR}/generated)

set(BRENVIK_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

# Debian keeps manual pages compressed, with no time stamp in the archive.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/brenvik.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${BRENVIK_PACKAGING}/brenvik.1 > ${CMAKE_BINARY_DIR}/brenvik.1.gz
  DEPENDS ${BRENVIK_PACKAGING}/brenvik.1 VERBATIM)
add_custom_target(brenvik_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/brenvik.1.gz)
# A native package's changelog, compressed the same way.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${BRENVIK_PACKAGING}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${BRENVIK_PACKAGING}/changelog VERBATIM)
add_custom_target(brenvik_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS brenvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's .comment section goes too, as Debian's own strip drops it (lintian's
# binary-has-unneeded-section); cpack's strip keeps it.
install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brenvik\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/brenvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${BRENVIK_PACKAGING}/brenvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRENVIK_PACKAGING}/brenvik.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/oracle-odbc.md
  ${CMAKE_SOURCE_DIR}/docs/embedded-database.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brenvik)
install(FILES ${BRENVIK_PACKAGING}/brenvik.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME brenvik)
install(FILES ${BRENVIK_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brenvik)
# Scheduled runs: the service of one configuration, its nightly and monthly timers, and two examples.
install(FILES ${BRENVIK_PACKAGING}/systemd/brenvik-process@.service
  ${BRENVIK_PACKAGING}/systemd/brenvik-nightly@.timer ${BRENVIK_PACKAGING}/systemd/brenvik-monthly@.timer
  DESTINATION lib/systemd/system)
install(FILES ${BRENVIK_PACKAGING}/systemd/nightly.conf ${BRENVIK_PACKAGING}/systemd/monthly.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brenvik/examples)

set(CPACK_PACKAGE_NAME brenvik)
set(CPACK_PACKAGE_VENDOR "Brenvik")
set(CPACK_PACKAGE_CONTACT "Brenvik back office <backoffice@brenvik.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "brokerage flagging of a stock broker's trade tables")
# Debian's extended description, below the summary: lines of at most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brenvik sets the brokerage flag JDFLAG1 on a stock broker's cash,
derivatives and commodity trade tables, matching each client's buys against
sells. It opens an operator window, and runs the same work headless
(brenvik process) for scheduled runs, against an ODBC data source or an
embedded SQLite database. brenvik check tells what a data source lacks for a
run; systemd timers run a named configuration nightly or monthly.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brenvik)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps finds the libraries the program links (Qt 6 base, SQLite, unixODBC); the Qt ODBC driver
# is a plugin Qt loads at run time, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-odbc, unixodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, sqlite3")
include(CPack)
