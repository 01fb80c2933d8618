; The Windows installer: Corvatine for all users in Program Files, a Start-menu entry, and
; (a choice, on unless unticked) a start at every logon. Built by scripts/package-windows:
;   makensis -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DSTAGE=<folder> -DICON=<corvatine.ico>
;            -DOUTFILE=<installer> corvatine.nsi
; The uninstaller removes each file, shortcut and registry value this installs, and the
; folder when nothing else is left in it; a user's own settings (in %APPDATA%\Corvatine,
; written by the program, not by the installer) stay. A running copy is asked to close (as
; its close box does, so it keeps its settings) and waited for before any file is touched,
; by the install, an upgrade and the uninstall alike.

!include "FileFunc.nsh"
!include "WinMessages.nsh"

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvatine"
; Read by the program: an installed copy keeps its settings in %APPDATA%\Corvatine.
!define INSTALLED_MARKER "installed.txt"
; The program's window class, which a running copy is found by.
!define WINDOW_CLASS "Corvatine"
!define PUBLISHER "The Corvatine developers"
!define HOMEPAGE "https://github.com/corvatine/corvatine"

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
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT licence"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
LicenseData "${STAGE}\LICENSE.txt"

Page license
Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Asks every running copy to close and waits, up to about 20 seconds, until its window is
; gone and corvatine.exe can be written again (the process has ended).
!macro CLOSE_RUNNING_COPY prefix
Function ${prefix}CloseRunningCopy
  StrCpy $1 0
  asking:
    FindWindow $0 "${WINDOW_CLASS}" ""
    IntCmp $0 0 ended
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 250
    IntOp $1 $1 + 1
    IntCmp $1 80 ended asking ended
  ended:
  IfFileExists "$INSTDIR\corvatine.exe" 0 done
  StrCpy $1 0
  opening:
    ClearErrors
    FileOpen $2 "$INSTDIR\corvatine.exe" a
    IfErrors 0 opened
    Sleep 250
    IntOp $1 $1 + 1
    IntCmp $1 80 done opening done
  opened:
    FileClose $2
  done:
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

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
  Call CloseRunningCopy
  SetOutPath "$INSTDIR"
  File "${STAGE}\corvatine.exe"
  File "${STAGE}\back1.jpg"
  File "${STAGE}\back2.jpg"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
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
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvatine.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In kilobytes, as Add/Remove Programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; On by default, in a silent install too: Corvatine is meant to sit in the notification area
; from logon on, as the sensor program that feeds it does.
Section "Start Corvatine at logon" SectionLogon
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMSTARTUP\Corvatine.lnk" "$INSTDIR\corvatine.exe"
SectionEnd

Section "Uninstall"
  Call un.CloseRunningCopy
  Delete "$SMSTARTUP\Corvatine.lnk"
  Delete "$SMPROGRAMS\Corvatine.lnk"
  Delete "$INSTDIR\corvatine.exe"
  Delete "$INSTDIR\back1.jpg"
  Delete "$INSTDIR\back2.jpg"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\${INSTALLED_MARKER}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: an administrator's settings.ini put here stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
