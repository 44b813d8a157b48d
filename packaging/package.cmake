# The Debian package: what `./scripts/package` turns into kestrane_<version>_amd64.deb.
# Included by the top-level CMakeLists.txt after the install rules.

# The day the version in project() was released; the software-centre entry shows it.
set(KS_RELEASE_DATE 2026-12-18)

# Software-centre entry, with the release taken from the project's version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/org.kestrane.Kestrane.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/org.kestrane.Kestrane.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/org.kestrane.Kestrane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the copyright and a compressed changelog in the package's doc folder, and a
# manual page for the command. Both are compressed here without a time stamp, so rebuilds
# give the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/kestrane.1.in
               ${PROJECT_BINARY_DIR}/debian/kestrane.1 @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog
                                  ${PROJECT_BINARY_DIR}/debian/kestrane.1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrane)
install(FILES ${PROJECT_BINARY_DIR}/debian/kestrane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrane")
set(CPACK_PACKAGE_CONTACT "Kestrane maintainers <maintainers@kestrane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop AI workbench: AI chat and notepad side by side")
# The long description; the summary above becomes its first line.
set(CPACK_PACKAGE_DESCRIPTION "Kestrane holds an AI chat and a notepad in one window. The chat talks to any
OpenAI-compatible chat-completions service, hosted or local, streams the
answer as it is written and renders Markdown, highlighted code and tables.
API keys can be kept in the desktop's keyring. The interface is Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrane.org/")
# Run-time dependencies come from the libraries the executable links, never from a list;
# the one exception is the HTTP library, opened by name on the first request
# (src/net/curl_api.cpp) and so in no link table. 7.85 is the first to know the protocol
# list the exchange sets.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# Qt's Chinese texts, the image formats beyond PNG and JPEG and the keyring library that
# QtKeychain loads for the Secret Service are plug-ins, data or loaded at run time,
# which no library link reveals.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-image-formats-plugins, fonts-noto-cjk, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Only the executable is packaged: building the package must not build tests or benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
