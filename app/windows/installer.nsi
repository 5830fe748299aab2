; The Velkaro installer: the files of the portable zip into Program Files,
; a Start menu shortcut and an uninstaller. Built by scripts/windows-package.sh:
;   makensis -DVERSION=1.6 -DSTAGE=<folder of the zip> -DOUTFILE=<setup.exe>
;            -DUNINSTALL=<a list of Delete and RMDir lines, one per file and folder>
; The uninstaller removes exactly the files it installed, never the folder's
; other contents (the user may have chosen a folder that holds more).
Unicode true
!include "MUI2.nsh"

Name "Velkaro ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velkaro"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velkaro"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Velkaro"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Velkaro.lnk" "$INSTDIR\velkaro.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velkaro ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velkaro.exe"
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Velkaro.lnk"
  !include "${UNINSTALL}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
