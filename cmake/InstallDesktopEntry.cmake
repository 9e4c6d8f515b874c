# Runs inside `cmake --install` (see DesktopEntry.cmake): writes the desktop
# entry with the full path of the installed program under the prefix chosen
# for this install, and installs it (DESTDIR is honoured by file(INSTALL)).

function(tovrana_install_dir result dir)
  if(IS_ABSOLUTE "${dir}")
    set(${result} "${dir}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

tovrana_install_dir(bindir "${TOVRANA_BINDIR}")
tovrana_install_dir(datadir "${TOVRANA_DATADIR}")
set(program "${bindir}/${TOVRANA_PROGRAM}")

foreach(code RANGE 1 31)
  string(ASCII ${code} control)
  string(FIND "${program}" "${control}" at)
  if(at GREATER -1)
    message(FATAL_ERROR "The desktop entry cannot name a program whose path holds a control character: ${program}")
  endif()
endforeach()

# The Exec key: a plain path as it is; any other inside double quotes, where
# ", `, $ and \ take a backslash, and the value's own escaping then doubles
# every backslash. A literal % is written %%.
if(program MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
  set(TOVRANA_EXEC "${program}")
else()
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(TOVRANA_EXEC "\"${quoted}\"")
endif()
string(REPLACE "%" "%%" TOVRANA_EXEC "${TOVRANA_EXEC}")

# One staging folder per prefix, so that installs into several prefixes at
# once do not write over each other's entry.
string(MD5 prefix_hash "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${TOVRANA_DESKTOP_STAGING}/${prefix_hash}/${TOVRANA_DESKTOP_ID}.desktop")
configure_file("${TOVRANA_DESKTOP_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${staged}")
file(REMOVE_RECURSE "${TOVRANA_DESKTOP_STAGING}/${prefix_hash}")
