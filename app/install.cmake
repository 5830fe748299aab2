# Installs the program with its desktop entry and icon, so that it appears
# in the desktop's application menu:
#   bin/velkaro
#   share/applications/velkaro.desktop
#   share/icons/hicolor/{scalable,16x16,32x32,48x48,64x64}/apps/velkaro.{svg,png}
include(GNUInstallDirs)

install(TARGETS velkaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velkaro.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/velkaro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/velkaro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velkaro.png)
endforeach()
