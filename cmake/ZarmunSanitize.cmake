# ZARMUN_SANITIZE=ON: every target built with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, undefined behaviour fatal. ctest
# then gives every test, and every program a test starts, the sanitizer
# settings and the leak suppressions in tests/sanitizer/.
option(ZARMUN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(NOT ZARMUN_SANITIZE)
  return()
endif()

set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(${sanitizers} -fno-omit-frame-pointer)
add_link_options(${sanitizers})

# ctest reads this file before it starts any test; the variables it sets
# reach every process ctest starts, and their children.
set(sanitizer_environment ${CMAKE_BINARY_DIR}/sanitizer_environment.cmake)
configure_file(${CMAKE_SOURCE_DIR}/tests/sanitizer/environment.cmake.in ${sanitizer_environment} @ONLY)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${sanitizer_environment})
