# Read by cpack before it builds the package (CPACK_PROJECT_CONFIG_FILE).
#
# The package links the C++ runtime of the system, so that its security
# updates reach the programs: a build with NOXEL_STATIC_RUNTIME is not packaged.
if(CPACK_NOXEL_STATIC_RUNTIME)
  message(FATAL_ERROR "This build links the C++ runtime into the programs (NOXEL_STATIC_RUNTIME=ON); "
                      "the Debian package is made from a build with NOXEL_STATIC_RUNTIME=OFF")
endif()
# Every time in the package is that of the last commit, unless the caller
# gives SOURCE_DATE_EPOCH: two builds of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_NOXEL_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE noxelEpoch RESULT_VARIABLE noxelGitFailed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(noxelGitFailed EQUAL 0 AND noxelEpoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${noxelEpoch})
  else()
    message(WARNING "No git history in ${CPACK_NOXEL_SOURCE_DIR} and no SOURCE_DATE_EPOCH: "
                    "the package takes the times of this build")
  endif()
endif()
