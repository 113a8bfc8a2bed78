# Installing as a desktop program: the programs in bin, the technology files,
# example layouts and help pages in share/quillmere (where the programs look
# for them beside their bin folder), a desktop entry and our icon. CPack
# makes a .deb of the same tree: cpack -G DEB in the build folder.
include(GNUInstallDirs)
set(QUILL_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/quillmere)

install(TARGETS quillmere-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quillmere)
  install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillmere.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillmere.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${QUILL_INSTALL_SHARE}
        FILES_MATCHING PATTERN "*.rul" PATTERN "*.msk" PATTERN "*.md")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/html/ DESTINATION ${QUILL_INSTALL_SHARE}/html
        FILES_MATCHING PATTERN "*.htm" PATTERN "*.css" PATTERN "*.svg" PATTERN "*.png"
        PATTERN "tests" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CMOS layout editor and simulator for teaching")
set(CPACK_PACKAGE_DESCRIPTION "Draw CMOS mask layouts on a lambda grid, check the design rules, extract the circuit and simulate it. Includes the batch program quillmere-cli, example layouts, technology files and help pages for students.")
set(CPACK_PACKAGE_CONTACT "Quillmere maintainers <quillmere@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# the Qt and C++ libraries the programs link, as the system names them
# (dpkg-shlibdeps comes with dpkg-dev; without it, the libraries by name)
find_program(QUILL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUILL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), libstdc++6")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)


# The install tree works on its own: the installed editor starts on the
# installed example and finds its help pages.
if(QUILL_BUILD_TESTS AND TARGET quillmere)
  add_test(NAME quillmere_install
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/tests/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(quillmere_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
