# changer_zlib: Debian's zlib, for pack's zip (zlib1g-dev natively, libz-mingw-w64-dev for
# Windows). Where the programs link statically (the Windows build, the Linux release) its static
# library, so changer needs no DLL or shared zlib beside it.
add_library(changer_zlib INTERFACE)
if(CMAKE_CROSSCOMPILING OR CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(changer_zlib INTERFACE ZLIB::ZLIB)
