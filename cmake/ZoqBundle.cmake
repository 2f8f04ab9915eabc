# zoq_add_bundle(TARGET NAME <bundle dir name, e.g. Synth.bundle>
#                SOURCES ... [INFO_PLIST file] [PKGINFO file] [EXECUTABLE name]
#                [DESTINATION dir] [LIBS ...] [DEFINES ...])
#
# Builds a shared object laid out as a bundle directory:
#   DESTINATION/NAME/Contents/<machine>-linux/EXECUTABLE.so
# EXECUTABLE defaults to NAME without its last extension. DESTINATION
# defaults to ${ZOQ_PLUGIN_DIR}. The Info.plist and PkgInfo files, when
# given, are copied into Contents/ unchanged (binary plists included).
function(zoq_add_bundle target)
  cmake_parse_arguments(B "" "NAME;INFO_PLIST;PKGINFO;EXECUTABLE;DESTINATION" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT B_DESTINATION)
    set(B_DESTINATION ${ZOQ_PLUGIN_DIR})
  endif()
  if(NOT B_EXECUTABLE)
    string(REGEX REPLACE "\\.[^.]*$" "" B_EXECUTABLE "${B_NAME}")
  endif()
  set(contents ${B_DESTINATION}/${B_NAME}/Contents)
  add_library(${target} MODULE ${B_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${B_EXECUTABLE}
    LIBRARY_OUTPUT_DIRECTORY ${contents}/${CMAKE_SYSTEM_PROCESSOR}-linux
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
  if(B_LIBS)
    target_link_libraries(${target} PRIVATE ${B_LIBS})
  endif()
  if(B_DEFINES)
    target_compile_definitions(${target} PRIVATE ${B_DEFINES})
  endif()
  if(B_INFO_PLIST)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy ${B_INFO_PLIST} ${contents}/Info.plist)
  endif()
  if(B_PKGINFO)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy ${B_PKGINFO} ${contents}/PkgInfo)
  endif()
endfunction()
