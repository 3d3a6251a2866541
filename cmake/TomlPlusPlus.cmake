# changer_tomlplusplus: Debian's toml++ (libtomlplusplus-dev), used header-only. Its package config
# links a shared library built with exceptions, which neither the static Linux release nor MinGW
# can use; and /usr/include must not become an include folder when cross-building (its C library
# headers would shadow MinGW's). So the target points at a folder in the build tree that holds
# only a link to toml++/, natively and cross alike.
if(TARGET changer_tomlplusplus)
  return()
endif()
add_library(changer_tomlplusplus INTERFACE)
find_path(CHANGER_TOMLPLUSPLUS_ROOT toml++/toml.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CHANGER_TOMLPLUSPLUS_ROOT)
  message(FATAL_ERROR "toml++/toml.h not found: apt-get install libtomlplusplus-dev")
endif()
set(_only_toml ${CMAKE_BINARY_DIR}/tomlplusplus-only)
file(MAKE_DIRECTORY ${_only_toml})
file(CREATE_LINK ${CHANGER_TOMLPLUSPLUS_ROOT}/toml++ ${_only_toml}/toml++ SYMBOLIC)
target_include_directories(changer_tomlplusplus SYSTEM INTERFACE ${_only_toml})
# Errors come back as toml::parse_result, not as exceptions.
target_compile_definitions(changer_tomlplusplus INTERFACE TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=0)
