# The production's music, rendered by music-synth.
set(music_file ${PRODUCTION_DIR}/${ZARMUN_MUSIC_FILE})
get_filename_component(music_dir ${music_file} DIRECTORY)
add_custom_command(OUTPUT ${music_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${music_dir}
  COMMAND music-synth ${music_file}
  DEPENDS music-synth
  COMMENT "Rendering the production's music")
add_custom_target(production_music ALL DEPENDS ${music_file})
