# The planet: a UV sphere of radius 12, 128 segments around and 64 rings,
# baked by our own tool (the same arguments always give the same bytes).
set(planet_mesh_file ${PRODUCTION_DIR}/${ZARMUN_PLANET_MESH_FILE})
add_custom_command(
  OUTPUT ${planet_mesh_file}
  COMMAND mesh-baker sphere 12 128 64 ${planet_mesh_file}
  DEPENDS mesh-baker
  COMMENT "Baking the planet mesh"
  VERBATIM)
add_custom_target(production_planet ALL DEPENDS ${planet_mesh_file})
