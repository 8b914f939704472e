# Run by CPack on the package it made (CPACK_POST_BUILD_SCRIPTS): the package
# is made again from its own contents by dpkg-deb, Debian's own tool, which
# gives what CPack does not: the Multi-Arch field (a program that any
# architecture's packages may call), xz compression, files owned by root
# with the modes of the tree whatever the builder's umask, members in a fixed
# order and every time no later than SOURCE_DATE_EPOCH, so that the same
# tree gives the same bytes.
find_program(NOXEL_DPKG_DEB dpkg-deb REQUIRED)
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/deb-finish")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${NOXEL_DPKG_DEB}" --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  # The control file: the fields CPack wrote, without its blank last line,
  # with the installed size of the files as they are now (stripped after CPack
  # counted them; counted as dpkg-gencontrol does: each file in whole KiB, each
  # directory and link 1) and with Multi-Arch.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
  set(size 0)
  foreach(entry ${entries})
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    elseif(IS_SYMLINK "${tree}/${entry}" OR IS_DIRECTORY "${tree}/${entry}")
      math(EXPR size "${size} + 1")
    else()
      file(SIZE "${tree}/${entry}" bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\n+$" "\n" control "${control}")
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${size}\n" control "${control}")
  string(APPEND control "Multi-Arch: foreign\n")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  file(GLOB controlFiles "${tree}/DEBIAN/*")
  file(CHMOD ${controlFiles} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(CHMOD "${tree}" "${tree}/DEBIAN" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                    WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND "${NOXEL_DPKG_DEB}" --root-owner-group -Zxz -z9 --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
