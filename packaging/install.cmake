# What `cmake --install` puts in place, and the Debian package that CPack
# builds from the same tree: the programs of `noxelPrograms` in bin/ with
# their second names (`noxelProgramLinks`), every manual page of man/
# (compressed, as Debian wants them) in its section with the links of
# `noxelManLinks`, and the copyright file. Nothing of the tests is installed.
include(GNUInstallDirs)

# Every directory the install creates is 0755 whatever the umask: a
# directory that file(INSTALL) makes takes the installer's umask (0700 under
# umask 077, and CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS does not change
# that), so each destination is made first, each missing directory on the
# way with mkdir and then chmod; directories that exist keep their mode.
# Files get their modes from install() itself, 0644 and 0755.
install(CODE [[
function(noxelMakeInstallDirectory path)
  if(NOT IS_DIRECTORY "${path}")
    get_filename_component(parent "${path}" DIRECTORY)
    if(NOT parent STREQUAL path)
      noxelMakeInstallDirectory("${parent}")
    endif()
    file(MAKE_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endfunction()
]])
# Makes DIR (below the prefix) that way before anything is installed in it.
function(noxelInstallDirectory dir)
  get_property(made GLOBAL PROPERTY noxelInstallDirectories)
  if(NOT dir IN_LIST made)
    set_property(GLOBAL APPEND PROPERTY noxelInstallDirectories ${dir})
    install(CODE "noxelMakeInstallDirectory(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}\")")
  endif()
endfunction()

# Installs DIR/LINK (DIR below the prefix) as a symbolic link to TARGET beside it.
function(noxelInstallLink dir link target)
  noxelInstallDirectory(${dir})
  set(linkPath "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${link}")
  install(CODE "message(STATUS \"Installing: ${linkPath}\")
file(CREATE_LINK ${target} \"${linkPath}\" SYMBOLIC)")
endfunction()

noxelInstallDirectory(${CMAKE_INSTALL_BINDIR})
install(TARGETS ${noxelPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(link ${noxelProgramLinks})
  string(REPLACE "=" ";" link ${link})
  noxelInstallLink(${CMAKE_INSTALL_BINDIR} ${link})
endforeach()

# Compressed as Debian wants them, when gzip is at hand: sets VAR to the file
# that is installed for FILE (a file of the build directory), FILE.gz or FILE.
find_program(NOXEL_GZIP gzip)
set(noxelDocuments)
function(noxelCompressed file var)
  if(NOXEL_GZIP)
    # -n keeps name and time out of the archive, so a rebuild gives the same
    # bytes; -k keeps the file itself (for `man -l build/man/PAGE`).
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${file}.gz
      COMMAND ${NOXEL_GZIP} -9 -n -k -f ${file}
      DEPENDS ${file}
      COMMENT "Compressing ${name}"
      VERBATIM)
    set(file ${file}.gz)
  endif()
  set(${var} ${file} PARENT_SCOPE)
  set(noxelDocuments ${noxelDocuments} ${file} PARENT_SCOPE)
endfunction()

# Manual pages: man/NAME.N.in, with the version put in, is installed as
# share/man/manN/NAME.N.gz; each LINK.N=NAME.N of `noxelManLinks` adds
# share/man/manN/LINK.N.gz, a symbolic link to it.
file(GLOB noxelManSources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-8].in)
foreach(source ${noxelManSources})
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${page})
  string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${page})
  configure_file(${source} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  noxelCompressed(${CMAKE_BINARY_DIR}/man/${page} output)
  noxelInstallDirectory(${CMAKE_INSTALL_MANDIR}/man${section})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  # The names of programs that share this page: links to it beside it.
  foreach(link ${noxelManLinks})
    if(link MATCHES "^(.+)=${page}$")
      set(linkName ${CMAKE_MATCH_1})
      get_filename_component(suffix ${output} LAST_EXT)
      if(NOT suffix STREQUAL ".gz")
        set(suffix "")
      endif()
      noxelInstallLink(${CMAKE_INSTALL_MANDIR}/man${section} ${linkName}${suffix} ${page}${suffix})
    endif()
  endforeach()
endforeach()

# Shell completions (packaging/completions/SHELL/), where each shell looks
# for them: bash-completion loads completions/NAME when NAME is completed,
# zsh's vendor functions _NAME name their commands on their #compdef line,
# fish loads vendor_completions.d/NAME.fish. A program's second name gets
# a link to its program's file in bash and fish.
set(noxelCompletionDirs
    bash ${CMAKE_INSTALL_DATADIR}/bash-completion/completions ""
    zsh ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions -
    fish ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d .fish)
while(noxelCompletionDirs)
  list(POP_FRONT noxelCompletionDirs shell dir suffix)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/completions/${shell}/*)
  noxelInstallDirectory(${dir})
  install(FILES ${files} DESTINATION ${dir})
  if(NOT suffix STREQUAL "-")
    foreach(link ${noxelProgramLinks})
      string(REPLACE "=" ";" link ${link})
      list(GET link 0 linkName)
      list(GET link 1 program)
      if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/completions/${shell}/${program}${suffix})
        noxelInstallLink(${dir} ${linkName}${suffix} ${program}${suffix})
      endif()
    endforeach()
  endif()
endwhile()

# The copyright file, and the changelog as a native Debian package has it.
noxelInstallDirectory(${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
noxelCompressed(${CMAKE_BINARY_DIR}/doc/changelog output)
install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(documents ALL DEPENDS ${noxelDocuments})
# Building a program alone still leaves a tree that installs.
foreach(program ${noxelPrograms})
  add_dependencies(${program} documents)
endforeach()

# The Debian package: `cpack -G DEB` in the build directory gives
# noxel_VERSION_ARCH.deb. CPack installs into a staging tree and computes the
# dependencies (dpkg-shlibdeps, from dpkg-dev); packaging/cpack_project.cmake
# takes the time of the last commit for every date in the package and
# refuses a build with the C++ runtime linked in; packaging/deb_staged.cmake
# strips the programs as Debian does and sets the directories' modes;
# packaging/deb_finish.cmake makes the package again with dpkg-deb, with the
# fields CPack does not write (Multi-Arch), xz and the same bytes from every
# build of the same tree.
set(noxelMaintainer "Seed 58169812 maintainers <maintainers@users.noreply.c-seed-58169812.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME noxel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Seed 58169812 maintainers")
set(CPACK_PACKAGE_CONTACT "${noxelMaintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "directory lister that keeps a one-line remark for every file")
set(CPACK_PACKAGE_DESCRIPTION "NOXEL lists the files of a directory with their size, date, time and a
one-line remark of the user's, kept in a plain-text data file (NOXEL.DAT,
Shift_JIS with CR LF line ends) in the directory or in one central place.
It lists in long, short and CSV layouts, pages its output, lists the
members of ARC and LZH archives, and maintains the data file: it creates
it, appends new files with typed remarks, deletes and replaces remarks,
selects lines by pattern and erases files together with their remarks.
The companions noxel-mv and noxel-cp move and copy files as mv and cp do
and carry each file's remark to the data file of its new place; noxel-find
finds files by their remarks and the remarks whose file is gone.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_finish.cmake)
# What those scripts need to know of this build.
set(CPACK_NOXEL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_NOXEL_STATIC_RUNTIME ${NOXEL_STATIC_RUNTIME})
set(CPACK_NOXEL_STRIP ${CMAKE_STRIP})
set(CPACK_NOXEL_BINDIR ${CMAKE_INSTALL_BINDIR})
include(CPack)
