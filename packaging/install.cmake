# What `cmake --install` puts in place, and the Debian package that CPack
# builds from the same tree: the programs of `noxelPrograms` in bin/, every
# manual page of man/ (compressed, as Debian wants them) in its section with
# the links of `noxelManLinks`, and the copyright file. Nothing of the tests is installed.
include(GNUInstallDirs)

install(TARGETS ${noxelPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: man/NAME.N.in, with the version put in, is installed as
# share/man/manN/NAME.N.gz; each LINK.N=NAME.N of `noxelManLinks` adds
# share/man/manN/LINK.N.gz, a symbolic link to it.
file(GLOB noxelManSources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-8].in)
find_program(NOXEL_GZIP gzip)
set(noxelManOutputs)
foreach(source ${noxelManSources})
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${page})
  string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${page})
  configure_file(${source} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  set(output ${CMAKE_BINARY_DIR}/man/${page})
  if(NOXEL_GZIP)
    # -n keeps name and time out of the archive, so a rebuild gives the same
    # bytes; -k keeps the page itself for `man -l build/man/PAGE`.
    add_custom_command(OUTPUT ${output}.gz
      COMMAND ${NOXEL_GZIP} -9 -n -k -f ${output}
      DEPENDS ${output}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    set(output ${output}.gz)
  endif()
  list(APPEND noxelManOutputs ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  # The names of programs that share this page: links to it beside it.
  foreach(link ${noxelManLinks})
    if(link MATCHES "^(.+)=${page}$")
      set(linkName ${CMAKE_MATCH_1})
      get_filename_component(suffix ${output} LAST_EXT)
      if(NOT suffix STREQUAL ".gz")
        set(suffix "")
      endif()
      set(linkPath "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man${section}/${linkName}${suffix}")
      install(CODE "message(STATUS \"Installing: ${linkPath}\")
file(CREATE_LINK ${page}${suffix} \"${linkPath}\" SYMBOLIC)")
    endif()
  endforeach()
endforeach()
add_custom_target(manpages ALL DEPENDS ${noxelManOutputs})
# Building a program alone still leaves a tree that installs.
foreach(program ${noxelPrograms})
  add_dependencies(${program} manpages)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME noxel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NOXEL developers")
set(CPACK_PACKAGE_CONTACT "NOXEL developers <noxel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "directory lister that keeps a one-line remark for every file")
set(CPACK_PACKAGE_DESCRIPTION "NOXEL lists the files of a directory with their size, date, time and a
one-line remark of the user's, kept in a plain-text data file (NOXEL.DAT,
Shift_JIS with CR LF line ends) in the directory or in one central place.
It lists in long, short and CSV layouts, pages its output, lists the
members of ARC and LZH archives, and maintains the data file: it creates
it, appends new files with typed remarks, deletes and replaces remarks,
selects lines by pattern and erases files together with their remarks.
The companions noxel-mv and noxel-cp move and copy files as mv and cp do
and carry each file's remark to the data file of its new place.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
