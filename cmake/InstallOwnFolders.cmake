# Run by `cmake --install` after every other rule: lists the program's own
# folder under the prefix, and every folder in it, in install_manifest.txt
# after the files, the deepest first, so that removing what the manifest
# lists (rm -d) removes them too. The folders every program's install
# shares (bin/, lib/, share/applications/, the icon theme's) are not
# listed: they stay.
set(_own "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vla2200-utility")
set(_folders "")
foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(FIND "${_file}" "${_own}/" _at)
  if(_at EQUAL 0)
    get_filename_component(_folder "${_file}" DIRECTORY)
    while(NOT "${_folder}" STREQUAL "${_own}")
      list(APPEND _folders "${_folder}")
      get_filename_component(_folder "${_folder}" DIRECTORY)
    endwhile()
  endif()
endforeach()
list(REMOVE_DUPLICATES _folders)
# A folder's own folders sort after it: in reverse, before it.
list(SORT _folders ORDER DESCENDING)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${_folders} "${_own}")
