# The built-in tools. builtin-tools.txt in the source tree lists them, a line "FOLDER WORD" per
# tool; each tool folder (its tables and its window program, named as the folder) says what it
# is with changer_builtin_tool(). Everything that serves every built-in tool takes the list from
# here: changer's list of tools (cli/tools.cpp.in), the window tests, and the scripts (package,
# window-tests, demo), which read builtin-tools.txt themselves. A new built-in tool is its folder
# and its line in builtin-tools.txt.

# changer_builtin_tool_list(FOLDERS WORDS): the folders and command words builtin-tools.txt lists.
function(changer_builtin_tool_list folders words)
  file(STRINGS ${PROJECT_SOURCE_DIR}/builtin-tools.txt lines REGEX "^[^#]")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/builtin-tools.txt)
  set(f "")
  set(w "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z0-9_]+) ([a-z0-9-]+)$")
      message(FATAL_ERROR "builtin-tools.txt: '${line}' is not a line 'FOLDER WORD'")
    endif()
    list(APPEND f ${CMAKE_MATCH_1})
    list(APPEND w ${CMAKE_MATCH_2})
  endforeach()
  set(${folders} "${f}" PARENT_SCOPE)
  set(${words} "${w}" PARENT_SCOPE)
endfunction()

# changer_builtin_tool(WORD TABLE HEADER): this folder's tool, its command word, the name of its
# Tool constant and the header that declares it; its tables are in the library FOLDER_install.
function(changer_builtin_tool word table header)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set_property(GLOBAL APPEND PROPERTY CHANGER_BUILTIN_TOOLS "${folder}|${word}|${table}|${header}")
endfunction()

# Sets FOLDERS, WORDS, TABLES and HEADERS in the caller, one item a tool, in list order.
function(changer_builtin_tools folders words tables headers)
  get_property(tools GLOBAL PROPERTY CHANGER_BUILTIN_TOOLS)
  set(f "")
  set(w "")
  set(t "")
  set(h "")
  foreach(entry IN LISTS tools)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 folder)
    list(GET fields 1 word)
    list(GET fields 2 table)
    list(GET fields 3 header)
    list(APPEND f ${folder})
    list(APPEND w ${word})
    list(APPEND t ${table})
    list(APPEND h ${header})
  endforeach()
  set(${folders} "${f}" PARENT_SCOPE)
  set(${words} "${w}" PARENT_SCOPE)
  set(${tables} "${t}" PARENT_SCOPE)
  set(${headers} "${h}" PARENT_SCOPE)
endfunction()
