# norvane_version_record(<target> [VERSION <major>[.<minor>[.<release>[.<build>]]]])
#
# Gives the executable <target> its version record: four unsigned 16-bit
# numbers, by default the project's version. On ELF systems it is a note in
# the section ".note.norvane.version" (version/versionnote.h), from a
# generated C++ source; on Windows the standard version resource, from a
# generated .rc file.

set(NORVANE_VERSION_RECORD_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)
set(NORVANE_VERSION_NOTE_HEADER ${CMAKE_CURRENT_LIST_DIR}/../version/versionnote.h)

function(norvane_version_record target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "VERSION" "")
  if(NOT DEFINED ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT ARG_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "norvane_version_record(${target}): bad version '${ARG_VERSION}'")
  endif()
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  set(names MAJOR MINOR RELEASE BUILD)
  foreach(i RANGE 3)
    list(GET parts ${i} part)
    list(GET names ${i} name)
    # Drop leading zeros, so the number is not read as octal.
    math(EXPR part "${part} + 0")
    if(part GREATER 65535)
      message(FATAL_ERROR "norvane_version_record(${target}): ${part} does not fit 16 bits")
    endif()
    set(NORVANE_VR_${name} ${part})
  endforeach()
  set(NORVANE_VR_TARGET ${target})
  set(NORVANE_VR_VERSION "${NORVANE_VR_MAJOR}.${NORVANE_VR_MINOR}.${NORVANE_VR_RELEASE}.${NORVANE_VR_BUILD}")
  set(NORVANE_VR_HEADER ${NORVANE_VERSION_NOTE_HEADER})
  cmake_path(NORMAL_PATH NORVANE_VR_HEADER)

  if(WIN32)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${NORVANE_VERSION_RECORD_DIR}/version.rc.in ${generated} @ONLY)
  elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionnote.cpp)
    configure_file(${NORVANE_VERSION_RECORD_DIR}/versionnote.cpp.in ${generated} @ONLY)
  else()
    message(FATAL_ERROR "norvane_version_record: no version record for this platform")
  endif()
  # A source of the executable itself, not of a library: the linker cannot
  # leave it out.
  target_sources(${target} PRIVATE ${generated})
endfunction()
