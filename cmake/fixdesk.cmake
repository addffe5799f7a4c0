# Build helpers shared by every folder.

set(FIXDESK_EDITIONS 108 106)

# fd_edition_library(NAME SOURCES ... [DEPS base ...] [LIBS lib ...])
# Builds NAME_108 and NAME_106 from the same sources; each carries its
# edition as the compile-time constant FIXDESK_EDITION. DEPS are other
# edition libraries (given by base name), LIBS plain ones.
function(fd_edition_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  foreach(ed ${FIXDESK_EDITIONS})
    add_library(${name}_${ed} STATIC ${A_SOURCES})
    target_compile_definitions(${name}_${ed} PUBLIC FIXDESK_EDITION=${ed})
    target_include_directories(${name}_${ed} PUBLIC ${PROJECT_SOURCE_DIR})
    foreach(d ${A_DEPS})
      target_link_libraries(${name}_${ed} PUBLIC ${d}_${ed})
    endforeach()
    target_link_libraries(${name}_${ed} PUBLIC ${A_LIBS})
  endforeach()
endfunction()

# fd_link_edition_libs(TARGET EDITION lib ...): links each lib, taking the
# edition's library (lib_EDITION) where there is one.
function(fd_link_edition_libs exe ed)
  foreach(l ${ARGN})
    if(TARGET ${l}_${ed})
      target_link_libraries(${exe} PRIVATE ${l}_${ed})
    else()
      target_link_libraries(${exe} PRIVATE ${l})
    endif()
  endforeach()
endfunction()

# fd_add_test(NAME SOURCES ... [LIBS base_or_plain ...] [EDITIONS 108 106] [THREADS] [LABELS l ...])
# One GoogleTest executable per edition (NAME_108, NAME_106). LIBS names
# edition libraries by base name (fd_core, fd_drivers, ...) or plain
# targets. THREADS marks tests that involve threads, the label 'tsan'
# end-to-end tests of programs whose threads matter: both also run in the
# thread-sanitizer build.
function(fd_add_test name)
  cmake_parse_arguments(A "THREADS" "" "SOURCES;LIBS;EDITIONS;LABELS" ${ARGN})
  # In the thread-only build the other tests still exist as targets (so
  # add_dependencies on them works) but are neither built nor run.
  set(skip OFF)
  if(FIXDESK_THREADS_ONLY AND NOT A_THREADS AND NOT "tsan" IN_LIST A_LABELS)
    set(skip ON)
  endif()
  if(NOT A_EDITIONS)
    set(A_EDITIONS ${FIXDESK_EDITIONS})
  endif()
  set(labels ${A_LABELS})
  if(A_THREADS)
    list(APPEND labels threads)
  endif()
  foreach(ed ${A_EDITIONS})
    set(exe ${name}_${ed})
    if(skip)
      add_executable(${exe} EXCLUDE_FROM_ALL ${A_SOURCES})
    else()
      add_executable(${exe} ${A_SOURCES})
    endif()
    target_compile_definitions(${exe} PRIVATE FIXDESK_EDITION=${ed}
      FIXDESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      FIXDESK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
    fd_link_edition_libs(${exe} ${ed} ${A_LIBS})
    target_link_libraries(${exe} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    if(skip)
      continue()
    endif()
    gtest_discover_tests(${exe} TEST_PREFIX "${ed}." DISCOVERY_TIMEOUT 60)
    # The labels go on in a script of their own, read after the discovered
    # tests: through the discovery's PROPERTIES a list of labels loses all
    # but its first.
    if(labels)
      set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
      file(WRITE ${label_script} "if(${exe}_TESTS)\n"
        "  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    endif()
  endforeach()
endfunction()

# The whole sensor library of one edition: core, codecs and drivers over
# the emulated PC. Each layer calls only the one below (the comm link gets
# its receiver from the core when it is opened), so plain link order holds.
function(fd_core_target)
  foreach(ed ${FIXDESK_EDITIONS})
    add_library(fd_core_${ed} INTERFACE)
    target_link_libraries(fd_core_${ed} INTERFACE fd_sensor_${ed} fd_drivers_${ed} fd_platform)
    target_include_directories(fd_core_${ed} INTERFACE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(fd_core_${ed} INTERFACE FIXDESK_EDITION=${ed})
  endforeach()
endfunction()

# fd_add_subdirectories(): adds every folder below the current one that has
# its own CMakeLists.txt (one test area, program or benchmark each).
function(fd_add_subdirectories)
  file(GLOB subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${subs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
