# The production's content, listed once: the build makes and compiles these
# files, and production_content.h (configured from this list) gives the
# program and the tests the same names. Paths are relative to the production
# folder the program is started in.
set(ZARMUN_TITLE "ZAR MUN")
string(REPLACE " " "" title_letters "${ZARMUN_TITLE}")
string(REGEX MATCHALL "." ZARMUN_TITLE_LETTERS "${title_letters}")

set(ZARMUN_ASSET_DIR assets_export)
set(ZARMUN_MUSIC_FILE ${ZARMUN_ASSET_DIR}/space_noise.mp3)
set(ZARMUN_PLANET_MESH_FILE ${ZARMUN_ASSET_DIR}/jupiter_GLTF/MESH_0_jupiter_color_corrected.mesh)

# Texture name, then file, in loading order; each title letter follows as
# its own texture, <letter>.png.
set(ZARMUN_PICTURE_TEXTURES
  jupiter_color jupiter_color_corrected.jpg
  jupiter_flowmap jupiter_flowmap.png
  frame frame.jpg
  black black.png)
set(ZARMUN_TEXTURES ${ZARMUN_PICTURE_TEXTURES})
foreach(letter ${ZARMUN_TITLE_LETTERS})
  list(APPEND ZARMUN_TEXTURES ${letter} ${letter}.png)
endforeach()

# Pipeline, then the shader program both of its stages are compiled from
# (shaders/<program>.vert and .frag).
set(ZARMUN_SHADER_PROGRAMS
  mesh flowmap
  post textured
  star stars)

# Tracks in registration order, each title letter raised by its own; their
# files are <base name>_<track name>.track.
set(ZARMUN_TRACK_BASE_NAME sync)
# The text the tracks are compiled from, laid out beside them for editing
# on the console.
set(ZARMUN_CHOREOGRAPHY_FILE choreography.txt)
set(ZARMUN_PLANET_TRACKS planetX planetY planetZ planetRot)
set(ZARMUN_LIGHT_TRACKS LightFront LightBack LightLeft LightRight)
set(ZARMUN_TRACK_NAMES ${ZARMUN_PLANET_TRACKS} ${ZARMUN_TITLE_LETTERS} ${ZARMUN_LIGHT_TRACKS})
set(ZARMUN_TRACK_FILE_NAMES ${ZARMUN_TRACK_NAMES})
list(TRANSFORM ZARMUN_TRACK_FILE_NAMES PREPEND ${ZARMUN_TRACK_BASE_NAME}_)
list(TRANSFORM ZARMUN_TRACK_FILE_NAMES APPEND .track)

# The header's lines, made from the lists above.
set(content_textures "")
set(texture_files "")
set(texture_entries ${ZARMUN_TEXTURES})
while(texture_entries)
  list(POP_FRONT texture_entries texture_name texture_file)
  string(APPEND content_textures "    {\"${texture_name}\", \"${ZARMUN_ASSET_DIR}/${texture_file}\"},\n")
  list(APPEND texture_files ${texture_file})
endwhile()
set(ZARMUN_TEXTURE_FILES ${texture_files})

# The pictures are named in code by <name>_texture; a letter's texture by
# the letter itself.
set(content_texture_names "")
set(texture_entries ${ZARMUN_PICTURE_TEXTURES})
while(texture_entries)
  list(POP_FRONT texture_entries texture_name texture_file)
  string(APPEND content_texture_names "inline constexpr char ${texture_name}_texture[] = \"${texture_name}\";\n")
endwhile()

set(content_shaders "")
set(content_shader_files "")
set(ZARMUN_SHADER_FILES "")
set(shader_entries ${ZARMUN_SHADER_PROGRAMS})
while(shader_entries)
  list(POP_FRONT shader_entries pipeline program)
  foreach(stage vert frag)
    set(file shaders/${program}.${stage}.spv)
    string(APPEND content_shaders "inline constexpr char ${pipeline}_${stage}_shader[] = \"${file}\";\n")
    string(APPEND content_shader_files "    ${pipeline}_${stage}_shader,\n")
    list(APPEND ZARMUN_SHADER_FILES ${file})
  endforeach()
endwhile()

set(content_track_names "")
set(content_production_tracks "")
foreach(track ${ZARMUN_TRACK_NAMES})
  string(APPEND content_track_names "inline constexpr char ${track}[] = \"${track}\";\n")
  string(APPEND content_production_tracks "    ${track},\n")
endforeach()
set(content_letter_tracks "")
foreach(letter ${ZARMUN_TITLE_LETTERS})
  string(APPEND content_letter_tracks "    ${letter},\n")
endforeach()
set(content_planet_tracks "")
foreach(track ${ZARMUN_PLANET_TRACKS})
  string(APPEND content_planet_tracks "    ${track},\n")
endforeach()

set(ZARMUN_CONTENT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/production_content.h.in
  ${ZARMUN_CONTENT_INCLUDE_DIR}/production/production_content.h @ONLY)
