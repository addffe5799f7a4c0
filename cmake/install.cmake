# Installation and the Debian package: the four programs, a manual page for
# each (fixdesk6 shares fixdesk's), the README, the copyright file and the
# changelog. Sanitizer builds install
# nothing: their programs need the sanitizer runtimes.
if(FIXDESK_SANITIZE)
  return()
endif()
include(GNUInstallDirs)
# Installing and packaging take the programs as built; they build nothing else.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS fixdesk fixdesk6 fixdesk-sim fixdesk-dump
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog go in compressed as Debian has them: at
# the highest level and without a time stamp, so that a build makes the same
# files again.
function(fd_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${source}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
  install(FILES ${source}.gz DESTINATION ${destination})
endfunction()

set(man_out ${PROJECT_BINARY_DIR}/man)
foreach(page fixdesk fixdesk-sim fixdesk-dump)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${man_out}/${page}.1 @ONLY)
  fd_install_gzipped(${man_out}/${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(WRITE ${man_out}/fixdesk6.1 ".so man1/fixdesk.1\n")
fd_install_gzipped(${man_out}/fixdesk6.1 ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What a Debian package carries beside the programs: the copyright file, the
# changelog and the explained lintian overrides of the static monitors.
set(deb_in ${PROJECT_SOURCE_DIR}/cmake/debian)
set(deb_out ${PROJECT_BINARY_DIR}/debian)
configure_file(${deb_in}/changelog.in ${deb_out}/changelog @ONLY)
fd_install_gzipped(${deb_out}/changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES ${deb_in}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${deb_in}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME fixdesk)

set(CPACK_PACKAGE_NAME fixdesk)
set(CPACK_PACKAGE_VENDOR "FIXDESK")
set(CPACK_PACKAGE_CONTACT "FIXDESK maintainers <maintainers@fixdesk.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for a GPS sensor on a serial line")
# Lines of the long description: at most 80 characters each.
set(CPACK_PACKAGE_DESCRIPTION
  "A text-mode windowed monitor of a GPS sensor's fix, position, course,
speed and satellites, with a position log, almanac loading, setting of the
clock from GPS time and a live GPX track; a simulated sensor and a capture
decoder.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The screen toolkit and the C++ runtime are linked in; what is left (the C
# library, the terminal and mouse libraries) is found from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
