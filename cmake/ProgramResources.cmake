# Gives a Windows program its manifest (asInvoker) and its version resource. A third argument
# names another manifest template, for a program that asks more of Windows.
function(changer_program_resources target description)
  set(template ${PROJECT_SOURCE_DIR}/cmake/program.exe.manifest.in)
  if(ARGC GREATER 2)
    set(template ${ARGV2})
  endif()
  set(PROGRAM_NAME ${target})
  set(PROGRAM_DESCRIPTION "${description}")
  set(PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest)
  configure_file(${template} ${PROGRAM_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres reads the manifest itself, unseen by the build's dependency scan.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${PROGRAM_MANIFEST})
endfunction()
