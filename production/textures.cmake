# The production's ten textures, painted by texture-gen.
set(texture_dir ${PRODUCTION_DIR}/assets_export)
set(texture_files
  ${texture_dir}/jupiter_color_corrected.jpg
  ${texture_dir}/jupiter_flowmap.png
  ${texture_dir}/frame.jpg
  ${texture_dir}/black.png
  ${texture_dir}/Z.png
  ${texture_dir}/A.png
  ${texture_dir}/R.png
  ${texture_dir}/M.png
  ${texture_dir}/U.png
  ${texture_dir}/N.png)
add_custom_command(OUTPUT ${texture_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${texture_dir}
  COMMAND texture-gen ${texture_dir}
  DEPENDS texture-gen
  COMMENT "Painting the production's textures")
add_custom_target(production_textures ALL DEPENDS ${texture_files})
