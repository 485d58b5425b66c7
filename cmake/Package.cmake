# The Debian package: `cpack -G DEB` in the build tree makes
# rocof-viewer_<version>_<architecture>.deb with the three programs, their manual
# pages, the copyright file and the changelog, installed under /usr, and the
# service's unit, system user, journal catalog and example options
# (packaging/).
include(GNUInstallDirs)
find_program(GZIP_PROGRAM gzip REQUIRED)

# The copyright file in Debian's machine-readable form, made from LICENSE:
# the licence text after its copyright line, each line indented by one
# blank and each empty line written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(license_text "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(in_text)
    if(line STREQUAL "")
      string(APPEND license_text " .\n")
    else()
      string(APPEND license_text " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
    set(in_text TRUE)
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_text "${license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holder}\n"
  "License: MIT\n"
  "${license_text}")
install(FILES ${PROJECT_BINARY_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

# The changelog, whose newest entry must be the version being built.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${changelog_top}\": "
    "its newest entry must be version ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${changelog} > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${changelog} VERBATIM)
add_custom_target(rocof_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The rocof-viewer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "viewer for the serial output of a loss-of-mains protection relay")
# One string: its line breaks are the description's lines in the package.
set(CPACK_PACKAGE_DESCRIPTION [[
rocof-viewer listens to a loss-of-mains protection relay on a serial port
and shows, on one fixed 80 by 25 terminal screen, the mains frequency, the
vector-shift limit and tripped value and the three rate-of-change-of-frequency
values, with a time-stamped log of the last eight trips.
rocof-sim stands in for the relay: it sends a realistic report stream with
trips to a serial port or a pseudo-terminal, so that the wiring can be checked
without one.
rocof-report makes one self-contained HTML page of a test or an incident
from the viewer's journal: the runs, the trips with their messages, the line
events, a summary and plots of the frequency, the R.O.C.O.F. and the vector
shift, for any browser and for printing on A4.
rocof-viewer@.service runs the viewer without a screen as a service, one
instance per serial device: it starts when the device appears, tells systemd
when it is ready, is watched by systemd's watchdog, and sends each trip to
the system journal as a structured entry.]])
set(ROCOF_PACKAGE_MAINTAINER "The rocof-viewer developers <rocof-viewer@example.org>"
  CACHE STRING "Maintainer field of the Debian package: name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROCOF_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library packages the programs need, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts make the system user and reload systemd, and enable
# nothing; the example options under /etc are a conffile.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/postrm
  ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The package is for the machine the programs run on: in a cross build that is
# the target, which dpkg-architecture names from its GNU triplet (left to
# itself, CPack asks dpkg, which names the build machine).
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
    OUTPUT_VARIABLE ROCOF_DEBIAN_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE ROCOF_DEBIAN_ARCHITECTURE_FOUND)
  if(ROCOF_DEBIAN_ARCHITECTURE_FOUND EQUAL 0 AND ROCOF_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${ROCOF_DEBIAN_ARCHITECTURE}")
  endif()
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
