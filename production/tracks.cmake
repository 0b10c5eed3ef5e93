# The production's tracks, compiled from the choreography text. They are
# remade only when the text or the compiler changes.
list(TRANSFORM ZARMUN_TRACK_FILE_NAMES PREPEND ${PRODUCTION_DIR}/ OUTPUT_VARIABLE ZARMUN_TRACK_FILES)

add_custom_command(
  OUTPUT ${ZARMUN_TRACK_FILES}
  COMMAND track-compiler ${CMAKE_CURRENT_SOURCE_DIR}/choreography.txt ${PRODUCTION_DIR}
  DEPENDS track-compiler ${CMAKE_CURRENT_SOURCE_DIR}/choreography.txt
  COMMENT "Compiling the choreography into track files"
  VERBATIM)
add_custom_target(production_tracks ALL DEPENDS ${ZARMUN_TRACK_FILES})
