# The production's music, rendered by music-synth.
set(music_file ${PRODUCTION_DIR}/assets_export/space_noise.mp3)
add_custom_command(OUTPUT ${music_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PRODUCTION_DIR}/assets_export
  COMMAND music-synth ${music_file}
  DEPENDS music-synth
  COMMENT "Rendering the production's music")
add_custom_target(production_music ALL DEPENDS ${music_file})
