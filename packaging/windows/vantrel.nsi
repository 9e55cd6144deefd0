; The Windows installer: the programs into Program Files, a Start menu entry, an uninstaller.
; makensis -DVERSION=1.1 -DBUILD=<build/windows> -DICON=<vantrel.ico> -DOUTFILE=<setup.exe> vantrel.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

Name "Vantrel ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Vantrel"
InstallDirRegKey HKLM "Software\Vantrel" "InstallDir"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Vantrel"
VIAddVersionKey "FileDescription" "Vantrel ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Vantrel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Vantrel needs 64-bit Windows 7 or later."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Vantrel"
  SetOutPath "$INSTDIR"
  File "${BUILD}\vantrel-cli.exe"
  File "${BUILD}\vantrel.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Vantrel"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel.lnk" "$INSTDIR\vantrel.exe"
  ; A console program: the entry opens a console in which it can be run, with its help.
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel (command line).lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\vantrel-cli.exe" --help"' "$INSTDIR\vantrel-cli.exe" 0
  CreateShortcut "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Vantrel" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vantrel ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Vantrel\Vantrel.lnk"
  Delete "$SMPROGRAMS\Vantrel\Vantrel (command line).lnk"
  Delete "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk"
  RMDir "$SMPROGRAMS\Vantrel"
  Delete "$INSTDIR\vantrel-cli.exe"
  Delete "$INSTDIR\vantrel.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Vantrel"
SectionEnd
