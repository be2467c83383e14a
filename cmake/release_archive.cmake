# Packs one release archive: the programs, README.md, LICENSE and
# CHANGELOG.md under a top folder NAME/, into DIST_DIR/NAME.tar.xz (FORMAT
# tar.xz) or DIST_DIR/NAME.zip (FORMAT zip). Run by the release-archive
# target of CMakeLists.txt, which passes
#   SOURCE_DIR  the source tree, where the three documents are
#   STAGE_DIR   a scratch folder of the build, where NAME/ is put together
#   DIST_DIR    where the archive goes
#   NAME        brevola-VERSION-OS-ARCH
#   FORMAT      tar.xz or zip
#   PROGRAMS    the two executables (a list)
foreach(var SOURCE_DIR STAGE_DIR DIST_DIR NAME FORMAT PROGRAMS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "release_archive.cmake: ${var} is not set")
  endif()
endforeach()

set(documents README.md LICENSE CHANGELOG.md)
foreach(file IN LISTS documents)
  if(NOT EXISTS "${SOURCE_DIR}/${file}")
    message(FATAL_ERROR "release: ${SOURCE_DIR}/${file} is missing; every archive carries "
                        "README.md, LICENSE and CHANGELOG.md, so ${NAME} was not packed")
  endif()
endforeach()
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "release: ${program} is missing (not built)")
  endif()
endforeach()

if(FORMAT STREQUAL "tar.xz")
  set(tar_mode cJf)
  set(tar_format)
elseif(FORMAT STREQUAL "zip")
  set(tar_mode cf)
  set(tar_format --format=zip)
else()
  message(FATAL_ERROR "release_archive.cmake: FORMAT is tar.xz or zip, not '${FORMAT}'")
endif()

file(REMOVE_RECURSE "${STAGE_DIR}/${NAME}")
file(MAKE_DIRECTORY "${STAGE_DIR}/${NAME}" "${DIST_DIR}")
file(COPY ${PROGRAMS} DESTINATION "${STAGE_DIR}/${NAME}")
foreach(file IN LISTS documents)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${STAGE_DIR}/${NAME}")
endforeach()

set(archive "${DIST_DIR}/${NAME}.${FORMAT}")
file(REMOVE "${archive}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${tar_mode} "${archive}" ${tar_format} -- "${NAME}"
  WORKING_DIRECTORY "${STAGE_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${archive}")
  message(FATAL_ERROR "release: packing ${archive} failed (${status})")
endif()
message(STATUS "release: ${archive}")
