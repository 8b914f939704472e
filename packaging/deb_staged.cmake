# Run by CPack on its staging tree, after the install and before the package
# is made of it (CPACK_PRE_BUILD_SCRIPTS).
#
# The programs are stripped as Debian strips them: the symbols and the
# compiler's .comment and .note sections go, the build ID stays.
file(GLOB noxelStagedPrograms "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NOXEL_BINDIR}/*")
foreach(program ${noxelStagedPrograms})
  if(NOT IS_SYMLINK "${program}")
    execute_process(COMMAND "${CPACK_NOXEL_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
# Every directory is 0755, as the install makes those it creates: CPack
# makes the staging tree's prefix directory itself, with the builder's umask.
file(GLOB_RECURSE noxelStaged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${noxelStaged})
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
