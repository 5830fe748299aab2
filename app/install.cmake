# Installs the program with its desktop entry and icon, so that it appears
# in the desktop's application menu:
#   bin/velkaro
#   lib/<multiarch>/velkaro/velkaro-midi.so (Linux: the platform's MIDI)
#   share/applications/velkaro.desktop
#   share/icons/hicolor/{scalable,16x16,32x32,48x48,64x64}/apps/velkaro.{svg,png}
include(GNUInstallDirs)

install(TARGETS velkaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # The platform's MIDI, loaded by the program as it starts.
  install(TARGETS velkaro_midi_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velkaro)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velkaro.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/velkaro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/velkaro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velkaro.png)
endforeach()
