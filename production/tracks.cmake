# The production's tracks, compiled from the choreography text. They are
# remade only when the text or the compiler changes.
set(ZARMUN_TRACK_FILES "")
foreach(track_name ${ZARMUN_TRACK_NAMES})
  list(APPEND ZARMUN_TRACK_FILES ${PRODUCTION_DIR}/${ZARMUN_TRACK_BASE_NAME}_${track_name}.track)
endforeach()

add_custom_command(
  OUTPUT ${ZARMUN_TRACK_FILES}
  COMMAND track-compiler ${CMAKE_CURRENT_SOURCE_DIR}/${ZARMUN_CHOREOGRAPHY_FILE} ${PRODUCTION_DIR}
  DEPENDS track-compiler ${CMAKE_CURRENT_SOURCE_DIR}/${ZARMUN_CHOREOGRAPHY_FILE}
  COMMENT "Compiling the choreography into track files"
  VERBATIM)
add_custom_target(production_tracks ALL DEPENDS ${ZARMUN_TRACK_FILES})

# The text itself beside the tracks, where the console edits it (copied
# again only when the project's text changes).
add_custom_command(
  OUTPUT ${PRODUCTION_DIR}/${ZARMUN_CHOREOGRAPHY_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${ZARMUN_CHOREOGRAPHY_FILE}
    ${PRODUCTION_DIR}/${ZARMUN_CHOREOGRAPHY_FILE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ZARMUN_CHOREOGRAPHY_FILE}
  COMMENT "Laying out the choreography text"
  VERBATIM)
add_custom_target(production_choreography ALL DEPENDS ${PRODUCTION_DIR}/${ZARMUN_CHOREOGRAPHY_FILE})
