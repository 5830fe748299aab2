# The Debian package. In a configured and built build directory,
#   cpack -G DEB -B <dir> --config <build>/CPackConfig.cmake
# (or scripts/package-deb.sh, which also checks what it made) writes
# <dir>/velkaro_<version>_<arch>.deb.
#
# CPack packs what the whole project installs. Only app/install.cmake and
# this file have install() rules (tests, benchmarks and fuzz targets have
# none); scripts/package-deb.sh fails when the package holds any file beyond
# the program's, so a later rule that adds one to the package is noticed.
if(WIN32)
  return()  # Windows has its own zip and installer (scripts/windows-package.sh)
endif()
include(GNUInstallDirs)

set(_linux ${CMAKE_SOURCE_DIR}/app/linux)
set(_generated ${CMAKE_BINARY_DIR}/deb-files)

# Besides the program, its desktop entry and icons (app/install.cmake):
# software centres read the AppStream metadata, and Debian wants a manual
# page, a copyright file and a changelog with every program.
install(FILES ${_linux}/example.velkaro.velkaro.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian keeps manual pages and changelogs gzip-compressed at the highest
# level and without a time stamp (-n), so that a rebuild gives the same
# bytes. They are made when the project is configured; configure_file makes
# an edit of the sources configure again.
find_program(VELKARO_GZIP gzip REQUIRED)
configure_file(${_linux}/velkaro.1.in ${_generated}/velkaro.1 @ONLY)
configure_file(${_linux}/changelog ${_generated}/changelog COPYONLY)
foreach(_file velkaro.1 changelog)
  execute_process(COMMAND ${VELKARO_GZIP} -9nc ${_generated}/${_file}
                  OUTPUT_FILE ${_generated}/${_file}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${_generated}/velkaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Velkaro is a native package (its version has no Debian revision), so its
# changelog is changelog.gz, not changelog.Debian.gz.
install(FILES ${_linux}/copyright ${_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Velkaro has no public address yet: the contact is on the documentation
# domain .example (lintian rejects the developers' velkaro.local as not
# routable). The changelog, the copyright file and the AppStream id use the
# same domain; they change together when a real one is chosen.
set(CPACK_PACKAGE_CONTACT "Velkaro developers <dev@velkaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keyboard MIDI instrument played from the computer keyboard")
set(CPACK_PACKAGE_DESCRIPTION
"Velkaro shows a three-octave piano of 36 keys and plays it from the
computer keyboard, even while another application is in front, or with the
mouse. Every note sounds on the built-in synthesizer (FluidSynth with the
FluidR3 General MIDI soundfont) or on any MIDI port of the system; a MIDI
keyboard plays through it too.

Played notes are recorded into a note list that can be edited, played back,
saved as text and exported as a Standard MIDI File. The user interface is in
Russian.")
# velkaro_1.6_amd64.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps (package dpkg-dev). The rest are
# loaded at run time: FluidSynth's library (libfluidsynth.so.3, opened when
# the synthesizer first makes its synth, midi/audio/FluidLibrary.cpp),
# libpulse (libpulse.so.0, opened when the synthesizer's PulseAudio stream is
# first opened, midi/audio/PulseLibrary.cpp), the soundfont it opens (/usr/share/sounds/sf2/FluidR3_GM.sf2,
# midi/FluidSynthEngine.cpp) and Qt's
# Wayland platform plugin, without which a Wayland session falls back to
# XWayland. Qt's Russian texts (qtbase_ru, app/Startup.cpp) are only
# recommended: without them the standard buttons stay in English.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfluidsynth3, libpulse0, fluid-soundfont-gm, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
# Files and folders as Debian expects them whatever the packager's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)
