# The Debian package (cmake --build build --target package): the program and
# the tools on the PATH, the video module in its own folder, the production,
# the site settings as a conffile, a man page made from --help, a desktop
# entry and the installation's systemd user unit.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)

# The version is the program's own, printed by --version.
file(STRINGS ${CMAKE_SOURCE_DIR}/app/settings/version.h version_line REGEX "zarmun_version = ")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" ZARMUN_VERSION "${version_line}")

set(ZARMUN_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/zarmun)
set(tool_targets track-compiler track-dump lights-monitor mesh-baker texture-gen music-synth)
install(TARGETS zarmun ${tool_targets} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zarmun-video LIBRARY DESTINATION ${ZARMUN_INSTALL_MODULE_DIR})

# What the program reads from its production folder; the settings are the site's.
set(production_files ${ZARMUN_SHADER_FILES} ${ZARMUN_MUSIC_FILE} ${ZARMUN_PLANET_MESH_FILE} ${ZARMUN_TRACK_FILE_NAMES})
foreach(file ${ZARMUN_TEXTURE_FILES})
  list(APPEND production_files ${ZARMUN_ASSET_DIR}/${file})
endforeach()
foreach(file ${production_files})
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${PRODUCTION_DIR}/${file} DESTINATION ${ZARMUN_INSTALL_PRODUCTION_DIR}/${folder})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/production/config.toml DESTINATION ${ZARMUN_INSTALL_SETTINGS_DIR})

set(package_dir ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/app/install/zarmun-installation.service
  ${package_dir}/zarmun-installation.service @ONLY)
install(FILES ${package_dir}/zarmun-installation.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES ${CMAKE_SOURCE_DIR}/app/install/zarmun.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The man page, from the program's own --help and --version (help2man comes
# with scripts/setup.sh; without it the package has none).
if(HELP2MAN)
  set(man_page ${package_dir}/zarmun.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${CMAKE_PROJECT_DESCRIPTION}
      --output=${package_dir}/zarmun.1 $<TARGET_FILE:zarmun>
    COMMAND ${GZIP} -9nf ${package_dir}/zarmun.1
    DEPENDS zarmun
    COMMENT "Making the man page from zarmun --help"
    VERBATIM)
  add_custom_target(zarmun_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The package's copyright and changelog, as Debian wants them.
set(CPACK_PACKAGE_CONTACT "Zar Mun maintainers <maintainers@users.noreply.c-seed-131c2852.example>")
configure_file(${CMAKE_SOURCE_DIR}/app/install/changelog.in ${package_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${package_dir}/changelog.gz
  COMMAND ${GZIP} -9nkf ${package_dir}/changelog
  DEPENDS ${package_dir}/changelog
  VERBATIM)
add_custom_target(zarmun_changelog ALL DEPENDS ${package_dir}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/app/install/copyright ${package_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zarmun)

# dpkg keeps the venue's edits of the site settings across upgrades.
file(WRITE ${package_dir}/conffiles "${ZARMUN_SITE_SETTINGS}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarmun)
set(CPACK_PACKAGE_VERSION ${ZARMUN_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Zar Mun plays a real-time audiovisual production: a Vulkan picture,
music and stage lights over UDP or DMX512, in a venue or as an
installation that starts by itself. It renders the production to a
video file or a still without a display, and checks the machine and
the production before a show (zarmun --check).")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The site settings go to /etc, outside the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The video module's libraries are found from its own folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
