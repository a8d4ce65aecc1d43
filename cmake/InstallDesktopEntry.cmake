# Run by `cmake --install`: writes the menu entry VLA_DESKTOP_TEMPLATE
# into share/applications under the prefix, its Exec naming the program's
# link in bin/ there, quoted as the desktop entry format wants (the
# prefix may hold spaces, quotes or a percent sign).
set(_program "${CMAKE_INSTALL_PREFIX}/bin/vla2200-utility")
# Inside double quotes: a backslash, quote, backquote or dollar sign is
# escaped with a backslash ...
string(REPLACE "\\" "\\\\" _program "${_program}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" _program "${_program}")
endforeach()
# ... and the value, being a string, doubles every backslash again; a
# percent sign is doubled as it is not a field code.
string(REPLACE "\\" "\\\\" _program "${_program}")
string(REPLACE "%" "%%" _program "${_program}")
file(READ "${VLA_DESKTOP_TEMPLATE}" _entry)
string(REPLACE "@EXEC@" "\"${_program}\"" _entry "${_entry}")
get_filename_component(_name "${VLA_DESKTOP_TEMPLATE}" NAME_WLE)
set(_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${_name}")
message(STATUS "Installing: ${_file}")
file(WRITE "${_file}" "${_entry}")
# Listed in install_manifest.txt with the files copied.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_file}")
