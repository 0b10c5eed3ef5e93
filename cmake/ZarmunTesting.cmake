# zarmun_display_test(NAME COMMAND...): a test that runs under its own Xvfb
# with lavapipe; any validation message it prints fails it.
function(zarmun_display_test name)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/with_display.sh ${ARGN})
endfunction()
