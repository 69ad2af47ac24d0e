# The fixed loopback ports of cmake/ports.env as CMake variables of the same names.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/ports.env qex_port_lines REGEX "^QEX_PORT_[A-Z0-9_]+=[0-9]+$")
foreach(line IN LISTS qex_port_lines)
  string(REGEX MATCH "^([A-Z0-9_]+)=([0-9]+)$" _ "${line}")
  set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ports.env)
