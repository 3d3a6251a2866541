# changer_xxhash: Debian's xxHash (libxxhash-dev), used header-only (XXH_INLINE_ALL), so that the
# static Linux release and the MinGW build compile the same source and link no library. Cross-
# building, /usr/include must not become an include folder (its C library headers would shadow
# MinGW's): the target points at a folder in the build tree that holds only a link to xxhash.h.
# The library's own choice of AVX2 at run time is in its shared library only (libxxhash.a has
# none), which the static release cannot link: engine/files compiles the header's AVX2 code in a
# file of its own instead.
if(TARGET changer_xxhash)
  return()
endif()
add_library(changer_xxhash INTERFACE)
find_path(CHANGER_XXHASH_ROOT xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CHANGER_XXHASH_ROOT)
  message(FATAL_ERROR "xxhash.h not found: apt-get install libxxhash-dev")
endif()
set(_only_xxhash ${CMAKE_BINARY_DIR}/xxhash-only)
file(MAKE_DIRECTORY ${_only_xxhash})
file(CREATE_LINK ${CHANGER_XXHASH_ROOT}/xxhash.h ${_only_xxhash}/xxhash.h SYMBOLIC)
target_include_directories(changer_xxhash SYSTEM INTERFACE ${_only_xxhash})
