# Writes the Debian dependencies of the program (and its ad browser module) to OUT, one line
# in control-file syntax, as dpkg-shlibdeps finds them from the libraries they link.
#   cmake -DOUT=file -DWORK=dir -DPROGRAM=path [-DMODULE=path] -P shlibdeps.cmake
cmake_minimum_required(VERSION 3.25)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

# dpkg-shlibdeps reads the package's name from a control file, as in a source tree.
file(MAKE_DIRECTORY ${WORK}/debian)
file(WRITE ${WORK}/debian/control "Source: qex-hangman\n\nPackage: qex-hangman\nArchitecture: any\n")
set(files ${PROGRAM})
if(DEFINED MODULE)
  list(APPEND files ${MODULE})
endif()
execute_process(
  COMMAND ${DPKG_SHLIBDEPS} -O ${files}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}):\n${err}")
endif()
if(err)
  message(STATUS "dpkg-shlibdeps: ${err}")
endif()
file(WRITE ${OUT} "${CMAKE_MATCH_1}\n")
