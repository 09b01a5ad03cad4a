# What `cmake --install` puts next to the program, and the Debian package
# that CPack makes of it (`cpack -G DEB` in the build folder).
#
#   bin/varkon, bin/varkon-review       (the install rule in the top folder)
#   share/man/man1/varkon.1.gz          the manual pages, gzip -9n
#   share/man/man1/varkon-review.1.gz
#   share/doc/varkon/                   README, change log, file descriptions,
#                                       the example night with its result
#
# Included from the top-level CMakeLists.txt after GNUInstallDirs and the
# programs' own install rule.

# The manual pages, compressed as Debian wants them; man reads them either
# way. Without gzip they are installed as they stand.
find_program(VARKON_GZIP gzip)
mark_as_advanced(VARKON_GZIP)
foreach(page varkon varkon-review)
  set(VARKON_MAN_PAGE ${PROJECT_SOURCE_DIR}/man/${page}.1)
  if(VARKON_GZIP)
    set(VARKON_MAN_PAGE_GZ ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
      OUTPUT ${VARKON_MAN_PAGE_GZ}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DGZIP=${VARKON_GZIP} -DINPUT=${VARKON_MAN_PAGE}
              -DOUTPUT=${VARKON_MAN_PAGE_GZ} -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${VARKON_MAN_PAGE} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      COMMENT "Compressing the manual page of ${page}"
      VERBATIM)
    add_custom_target(${page}_man_page ALL DEPENDS ${VARKON_MAN_PAGE_GZ})
    # Building the program alone is enough for an install.
    add_dependencies(${page} ${page}_man_page)
    install(FILES ${VARKON_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${VARKON_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package. Its version is the project's; its maintainer is the address
# that ends the help text.
set(CPACK_PACKAGE_NAME varkon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "varkon maintainers")
set(CPACK_PACKAGE_CONTACT ${VARKON_CONTACT_ADDRESS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for the package tools.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "varkon reads a summary of visual variable-star observations (a fixed-column"
  ".sum file as written by the observation-logging program hvlog) and writes a"
  "result file for the Lumida variable-star database: one fixed-column line per"
  "observation, with the star in its IAU spelling, the Julian Date to three"
  "decimals, the magnitude, the calendar date and the brightness estimate in one"
  "canonical step notation. varkon-review tells, line by line, what to complete"
  "or check in the result before sending it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "varkon maintainers <${VARKON_CONTACT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # varkon_<version>_<architecture>.deb
# Depends: the shared libraries the program links, as dpkg-shlibdeps finds
# them (libc6, libstdc++6, libgcc-s1); without that tool, no Depends field.
find_program(VARKON_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(VARKON_DPKG_SHLIBDEPS)
if(VARKON_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "\\\\.swp$")

include(CPack)
