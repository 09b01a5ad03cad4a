# What `cmake --install` puts next to the programs, and the Debian package
# that CPack makes of it (`cpack -G DEB` in the build folder).
#
#   bin/varkon, bin/varkon-review       (the install rule in the top folder)
#   share/man/man<N>/<page>.<N>.gz      every manual page in man/, gzip -9n
#   share/doc/varkon/                   README, LICENSE, change log, file
#                                       descriptions, the example night with
#                                       its result
#
# The Debian package has these under /usr, and its copyright and changelog.gz
# besides (cmake/debian_files.cmake). A program added with install(TARGETS)
# and its page added to man/ come into both without a rule here.
#
# Included from the top-level CMakeLists.txt after GNUInstallDirs and the
# programs' own install rule.

# Folders made by the install are rwxr-xr-x whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages, compressed as Debian wants them; man reads them either
# way. Without gzip they are installed as they stand.
file(GLOB VARKON_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-8])
find_program(VARKON_GZIP gzip)
mark_as_advanced(VARKON_GZIP)
set(VARKON_MAN_PAGES_GZ "")
foreach(page IN LISTS VARKON_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${name})
  if(VARKON_GZIP)
    set(page_gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(
      OUTPUT ${page_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DGZIP=${VARKON_GZIP} -DINPUT=${page}
              -DOUTPUT=${page_gz} -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      COMMENT "Compressing the manual page ${name}"
      VERBATIM)
    list(APPEND VARKON_MAN_PAGES_GZ ${page_gz})
    install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
if(VARKON_MAN_PAGES_GZ)
  add_custom_target(varkon_man_page ALL DEPENDS ${VARKON_MAN_PAGES_GZ})
  # Building the program alone is enough for an install.
  add_dependencies(varkon varkon_man_page)
endif()

install(FILES README.md CONTRIBUTING.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures too, which the README and the documents show.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package. Its version is the project's, or a snapshot's
# (VARKON_PACKAGE_VERSION); its maintainer is the address that ends the help
# text.
set(CPACK_PACKAGE_NAME varkon)
set(CPACK_PACKAGE_VERSION ${VARKON_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "varkon maintainers")
set(CPACK_PACKAGE_CONTACT ${VARKON_CONTACT_ADDRESS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for the package tools, none
# beginning with a full stop (which they would read as a control line).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "varkon reads a summary of visual variable-star observations (a"
  "fixed-column .sum file as written by the observation-logging program"
  "hvlog) and writes a result file for the Lumida variable-star database:"
  "one fixed-column line per observation, with the star in its IAU"
  "spelling, the Julian Date to three decimals, the magnitude, the calendar"
  "date and the brightness estimate in one canonical step notation."
  "varkon-review tells, line by line, what to complete or check in the"
  "result before sending it.")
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

# The Debian package's own files and the finish of its programs, added in
# CPack's staging folder (cmake/debian_files.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake)
set(CPACK_VARKON_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VARKON_RELEASE_VERSION ${PROJECT_VERSION})
set(CPACK_VARKON_GZIP ${VARKON_GZIP})
set(CPACK_VARKON_STRIP ${CMAKE_STRIP})

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "/dist/" "\\\\.swp$")

include(CPack)
