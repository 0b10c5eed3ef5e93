# Where the installed program, its video module, the production and the site
# settings go. The package installs under /usr (so the settings land in
# /etc); a build for another prefix finds its own.
# Build folders configured before the program was installable hold CMake's
# own default, /usr/local, which a Debian package must not use.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT
   OR (NOT DEFINED CACHE{ZARMUN_PREFIX_CHOSEN} AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Where the program is installed" FORCE)
endif()
set(ZARMUN_PREFIX_CHOSEN ON CACHE INTERNAL "The install prefix was looked at once")
include(GNUInstallDirs)
# A private module: in the package's own folder of /usr/lib, not the multiarch one.
set(ZARMUN_INSTALL_MODULE_DIR lib/zarmun)
set(ZARMUN_INSTALL_PRODUCTION_DIR ${CMAKE_INSTALL_DATADIR}/zarmun/production)
set(ZARMUN_INSTALL_SETTINGS_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/zarmun)
# The video module's folder as seen from the program's, so an unpacked
# package finds it wherever it lies.
file(RELATIVE_PATH ZARMUN_MODULE_DIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ZARMUN_INSTALL_MODULE_DIR})
# The two paths the program looks for when not started in a production folder.
set(ZARMUN_INSTALLED_PRODUCTION ${CMAKE_INSTALL_PREFIX}/${ZARMUN_INSTALL_PRODUCTION_DIR})
set(ZARMUN_SITE_SETTINGS ${ZARMUN_INSTALL_SETTINGS_DIR}/config.toml)
