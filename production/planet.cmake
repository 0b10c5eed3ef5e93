# The planet: a UV sphere of radius 12, 64 segments around and 32 rings,
# baked by our own tool (the same arguments always give the same bytes).
# Denser costs the software driver more than it shows: at 64 x 32 the disc's
# edge lies within a pixel of a finer sphere's at 1700 x 900.
set(planet_mesh_file ${PRODUCTION_DIR}/${ZARMUN_PLANET_MESH_FILE})
add_custom_command(
  OUTPUT ${planet_mesh_file}
  COMMAND mesh-baker sphere 12 64 32 ${planet_mesh_file}
  DEPENDS mesh-baker
  COMMENT "Baking the planet mesh"
  VERBATIM)
add_custom_target(production_planet ALL DEPENDS ${planet_mesh_file})
