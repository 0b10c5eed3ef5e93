# zarmun_display_test(NAME COMMAND...): a test that runs under its own Xvfb
# with lavapipe; any validation message it prints fails it.
function(zarmun_display_test name)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/with_display.sh ${ARGN})
endfunction()

# zarmun_program_tests(TARGET SOURCES...): a test binary that runs the built
# program on fixture productions and on the generated production, which it
# finds where the build lays it out.
function(zarmun_program_tests target)
  add_executable(${target} ${ARGN})
  target_compile_definitions(${target} PRIVATE ZARMUN_PROGRAM="$<TARGET_FILE:zarmun>"
    ZARMUN_PRODUCTION_DIR="${PRODUCTION_DIR}")
  target_link_libraries(${target} PRIVATE zm_test_program zm_lights zm_sync GTest::gtest_main)
  add_dependencies(${target} zarmun production_shaders production_tracks production_planet production_textures
    production_music)
endfunction()

# zarmun_one_line_failure_test(NAME EXPECTED COMMAND...): the command, with
# OUT standing for a fresh folder, ends with one line holding EXPECTED and a
# failure status.
function(zarmun_one_line_failure_test name expected)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/expect_one_line_failure.sh "${expected}" ${ARGN})
endfunction()

