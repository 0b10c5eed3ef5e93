# The production's textures, painted by texture-gen.
set(texture_dir ${PRODUCTION_DIR}/${ZARMUN_ASSET_DIR})
list(TRANSFORM ZARMUN_TEXTURE_FILES PREPEND ${texture_dir}/ OUTPUT_VARIABLE texture_files)
add_custom_command(OUTPUT ${texture_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${texture_dir}
  COMMAND texture-gen ${texture_dir}
  DEPENDS texture-gen
  COMMENT "Painting the production's textures")
add_custom_target(production_textures ALL DEPENDS ${texture_files})
