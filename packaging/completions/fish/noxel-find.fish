# fish completion for noxel-find: the options its --help lists, then file
# names, as for the companions.
source (status dirname)/noxel-mv.fish
