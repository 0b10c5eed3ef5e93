# config.toml is copied beside the program's content; a change to the source
# copy is picked up on the next build.
configure_file(${CMAKE_CURRENT_LIST_DIR}/config.toml ${PRODUCTION_DIR}/config.toml COPYONLY)
