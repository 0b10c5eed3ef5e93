# The suffix of this platform's files behind an operating-system seam
# (name_posix.cpp or name_windows.cpp).
if(WIN32)
  set(ZARMUN_PLATFORM windows)
else()
  set(ZARMUN_PLATFORM posix)
endif()

# zarmun_library(NAME DIR [EXCLUDE SUBDIR...]): a static library of every .cpp
# in DIR and its subfolders but the excluded ones (built on their own); files
# ending in _windows.cpp or _posix.cpp go to their platform.
function(zarmun_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(subdir IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${subdir}/")
  endforeach()
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
