# The project's version, for code: target zoq_version gives the header
# "ZoqVersion.h" (kZoqVersion, e.g. "0.2.0"), generated from project(VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZoqVersion.h.in ${CMAKE_BINARY_DIR}/generated/ZoqVersion.h @ONLY)
add_library(zoq_version INTERFACE)
target_include_directories(zoq_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
