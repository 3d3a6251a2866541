# changer_nlohmann_json: Debian's header-only nlohmann/json (nlohmann-json3-dev).
# Natively its own package config finds it. Cross-building, the search stays inside the MinGW root,
# and /usr/include must not become an include folder there (its C library headers would shadow
# MinGW's): the target points at a folder in the build tree that holds only a link to nlohmann/.
add_library(changer_nlohmann_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(CHANGER_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT CHANGER_NLOHMANN_JSON_ROOT)
    message(FATAL_ERROR "nlohmann/json.hpp not found: apt-get install nlohmann-json3-dev")
  endif()
  set(_only_json ${CMAKE_BINARY_DIR}/nlohmann-json-only)
  file(MAKE_DIRECTORY ${_only_json})
  file(CREATE_LINK ${CHANGER_NLOHMANN_JSON_ROOT}/nlohmann ${_only_json}/nlohmann SYMBOLIC)
  target_include_directories(changer_nlohmann_json SYSTEM INTERFACE ${_only_json})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(changer_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
endif()
