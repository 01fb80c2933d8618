; The Windows installer: Corvatine for all users in Program Files, a Start-menu entry, and
; (a choice, on unless unticked) a start at every logon. Built by scripts/package-windows:
;   makensis -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DSTAGE=<folder> -DICON=<corvatine.ico>
;            -DOUTFILE=<installer> corvatine.nsi
; The uninstaller removes each file, shortcut and registry value this installs, and the
; folder when nothing else is left in it; a user's own settings (in %APPDATA%\Corvatine,
; written by the program, not by the installer) stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvatine"
; Read by the program: an installed copy keeps its settings in %APPDATA%\Corvatine.
!define INSTALLED_MARKER "installed.txt"

Name "Corvatine"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Corvatine"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${FILE_VERSION}"
VIAddVersionKey "ProductName" "Corvatine"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Corvatine installer"
VIAddVersionKey "FileVersion" "${FILE_VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ; Shortcuts for every user of the machine, as the program is installed for all of them.
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Corvatine" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\corvatine.exe"
  File "${STAGE}\back1.jpg"
  File "${STAGE}\back2.jpg"
  File "${STAGE}\README.txt"
  FileOpen $0 "$INSTDIR\${INSTALLED_MARKER}" w
  FileWrite $0 "Installed by the Corvatine installer: this copy keeps its settings in %APPDATA%\Corvatine\settings.ini.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The start pictures are found in the working directory, so each shortcut starts there.
  CreateShortcut "$SMPROGRAMS\Corvatine.lnk" "$INSTDIR\corvatine.exe"
  ; An earlier install's logon start goes unless it is chosen again below.
  Delete "$SMSTARTUP\Corvatine.lnk"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Corvatine"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Corvatine"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvatine.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; On by default, in a silent install too: Corvatine is meant to sit in the notification area
; from logon on, as the sensor program that feeds it does.
Section "Start Corvatine at logon" SectionLogon
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMSTARTUP\Corvatine.lnk" "$INSTDIR\corvatine.exe"
SectionEnd

Section "Uninstall"
  Delete "$SMSTARTUP\Corvatine.lnk"
  Delete "$SMPROGRAMS\Corvatine.lnk"
  Delete "$INSTDIR\corvatine.exe"
  Delete "$INSTDIR\back1.jpg"
  Delete "$INSTDIR\back2.jpg"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\${INSTALLED_MARKER}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: an administrator's settings.ini put here stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
