; The Windows installer: the programs, Start menu entries, the viewer as a program that opens
; .dbx files, and an uninstaller, for all users (into Program Files, as administrator) or for the
; current user alone (into %LOCALAPPDATA%\Programs, no administrator needed; /CurrentUser on the
; command line).
; It and the Windows Installer package (vantrel.wxs) are one product: an install of the package
; is removed before this one is made, and the package refuses to install beside this one. Neither
; replaces nor removes the programs while one of them runs.
; makensis -DVERSION=1.1.0 -DVERSION_MAJOR=1 -DVERSION_MINOR=1 -DBUILD=<build/windows>
;          -DICON=<vantrel.ico> -DLICENSE=<LICENSE.txt> -DOUTFILE=<setup.exe> vantrel.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Vantrel"
!define PUBLISHER "The Vantrel project"
!define HOME_PAGE "https://vantrel.example"
!define PRODUCT_KEY "Software\Vantrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
; The type of .dbx files as the viewer opens them, and the key of the extension, both under
; SHCTX: HKLM for all users, HKCU for the current user.
!define PROGID "Vantrel.Mailbox"
!define PROGID_KEY "Software\Classes\${PROGID}"
!define DBX_KEY "Software\Classes\.dbx"
; The UpgradeCode of the Windows Installer package, the same for every version.
!define PACKAGE_UPGRADE_CODE "{052BFAB3-D866-4F83-9AD2-1BB90AB42EEB}"
; Each program holds the mutex of this name followed by its file name while it runs
; (src/front/program_mark.h).
!define RUNNING_MARK "Global\Vantrel.Running."

; All users when the user may (the default for an administrator, who is asked to confirm),
; else the current user; the mode of an earlier install is kept, so that a new version
; replaces it in place.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Vantrel"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallDir"
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, which rescues the messages of \
  Outlook Express mailbox files (.dbx), damaged ones too.$\r$\n$\r$\nIt installs the window, \
  the command line program vantrel-cli and the viewer, with their Start menu entries; the \
  viewer opens .dbx files.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed. Start it from the Start menu: \
  $\"Vantrel$\" opens the window, $\"Vantrel Viewer$\" the viewer, $\"Vantrel (command line)$\" \
  a console in your own folder in which vantrel-cli can be run."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start the viewer"
!define MUI_FINISHPAGE_RUN_FUNCTION StartViewer
!define MUI_FINISHPAGE_LINK "${HOME_PAGE}"
!define MUI_FINISHPAGE_LINK_LOCATION "${HOME_PAGE}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The setup's and the uninstaller's own logs, in the user's temporary folder: what they did, and
; why they stopped (a silent run shows nothing else). LogLine FILE TEXT
Var LogFile
!macro LogLine file text
  DetailPrint "${text}"
  FileOpen $LogFile "$TEMP\${file}" a
  FileSeek $LogFile 0 END
  FileWrite $LogFile "${text}$\r$\n"
  FileClose $LogFile
!macroend
!define Log "!insertmacro LogLine vantrel-setup.log"
!define UnLog "!insertmacro LogLine vantrel-uninstall.log"

; Sets $R1 to NAME when the program NAME runs and $R1 is still "". An access refused means that
; its mutex exists: another user's program holds it.
!macro FindRunning name
  ${If} $R1 == ""
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}${name}") p .r0 ?e'
    Pop $1
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $R1 "${name}"
    ${ElseIf} $1 = 5
      StrCpy $R1 "${name}"
    ${EndIf}
  ${EndIf}
!macroend

; Stops the install (the uninstall) while a Vantrel program runs: a program that runs cannot be
; replaced or removed. The user is asked to close it and may retry; a silent run stops at once,
; with exit code 2 and the program's name in its log.
!macro StopWhileRunning un logger
Function ${un}StopWhileRunning
  ${Do}
    StrCpy $R1 ""
    !insertmacro FindRunning vantrel.exe
    !insertmacro FindRunning vantrel-view.exe
    !insertmacro FindRunning vantrel-cli.exe
    ${If} $R1 == ""
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Vantrel ($R1) is running. Close it, then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    ${Break}
    retry:
  ${Loop}
  ${logger} "Stopped: Vantrel ($R1) is running. Close it, then run this again."
  SetErrorLevel 2
  Abort
FunctionEnd
!macroend
!insertmacro StopWhileRunning "" "${Log}"
!insertmacro StopWhileRunning "un." "${UnLog}"

; Removes an install of the Windows Installer package, of any version, before this one is made:
; the two would be listed twice, and removing either would remove the other's programs.
Function RemovePackageInstall
  System::Call 'msi::MsiEnumRelatedProductsW(w "${PACKAGE_UPGRADE_CODE}", i 0, i 0, w .r1) i .r0'
  ${If} $0 != 0
    Return
  ${EndIf}
  ${Log} "Vantrel was installed from its Windows Installer package ($1): removing that install first."
  StrCpy $2 "/qb!"
  ${If} ${Silent}
    StrCpy $2 "/qn"
  ${EndIf}
  ExecWait '"$SYSDIR\msiexec.exe" /x $1 $2 /norestart' $0
  ; 3010: removed, and Windows asks for a restart.
  ${If} $0 != 0
  ${AndIf} $0 != 3010
    ${Log} "Stopped: removing the install of the Windows Installer package failed (msiexec exit code $0). \
      Remove it under Apps and Features, then run this again."
    SetErrorLevel 2
    Abort
  ${EndIf}
FunctionEnd

; The finish page starts the viewer where its Start menu entry starts it, in the user's Documents.
Function StartViewer
  ExpandEnvStrings $OUTDIR "%USERPROFILE%\Documents"
  Exec '"$INSTDIR\vantrel-view.exe"'
  StrCpy $OUTDIR $INSTDIR
FunctionEnd

; The folders that this install made, the deepest first, each followed by "|": the uninstaller
; removes them when they are empty, and no other folder.
Var MadeFolders

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Vantrel needs 64-bit Windows 7 or later."
    Abort
  ${EndIf}
  SetRegView 64
  ; The mode sets the default folder, which a folder given with /D= overrides.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  ; The uninstaller removes the install it lies in, whatever the registry says.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  StrCpy $INSTDIR $0
FunctionEnd

; Sets $MadeFolders to the folders from $INSTDIR upwards that do not exist yet. Over an earlier
; install in the same folder, that install's list is kept: the folders are its.
Function FindFoldersToMake
  ReadRegStr $0 SHCTX "${PRODUCT_KEY}" "InstallDir"
  ${If} $0 == $INSTDIR
    ReadRegStr $MadeFolders SHCTX "${PRODUCT_KEY}" "MadeFolders"
    Return
  ${EndIf}
  StrCpy $MadeFolders ""
  StrCpy $0 $INSTDIR
  ${DoUntil} $0 == ""
    IfFileExists "$0\*.*" 0 +2
      Return
    StrCpy $MadeFolders "$MadeFolders$0|"
    ${GetParent} $0 $0
  ${Loop}
FunctionEnd

Section "Vantrel"
  Call StopWhileRunning
  Call RemovePackageInstall
  Call FindFoldersToMake
  SetOutPath "$INSTDIR"
  File "${BUILD}\vantrel-cli.exe"
  File "${BUILD}\vantrel.exe"
  File "${BUILD}\vantrel-view.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Vantrel"
  ; The window and the viewer start in the user's Documents, where their open dialogs begin
  ; (expanded when the entry is started, for whoever starts it).
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel.lnk" "$INSTDIR\vantrel.exe"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel Viewer.lnk" "$INSTDIR\vantrel-view.exe"
  ; A console program: the entry opens a console in the user's own folder (the link's working
  ; folder, and the console's first command, both expanded when it is started, for whoever
  ; starts it), in which vantrel-cli can be run by name, with its help.
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortcut "$SMPROGRAMS\Vantrel\Vantrel (command line).lnk" "$SYSDIR\cmd.exe" \
    '/k "cd /d "%USERPROFILE%" & set "PATH=$INSTDIR;%PATH%" & vantrel-cli --help"' "$INSTDIR\vantrel-cli.exe" 0
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${PRODUCT_KEY}" "MadeFolders" "$MadeFolders"
  ; Named and numbered as the package's entry is.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller is told the mode of the install it removes.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  ${Log} "Installed ${PRODUCT} ${VERSION} into $INSTDIR."
SectionEnd

; Sets $0 to the ProgID that .dbx files open with for those the install is for, or to "" when no
; program claims them. For the current user alone, a claim for all users counts too: it is what
; the user's .dbx files open with until the user's own classes say otherwise.
Function DbxClaim
  ReadRegStr $0 SHCTX "${DBX_KEY}" ""
  ${If} $0 == ""
  ${AndIf} $MultiUser.InstallMode == "CurrentUser"
    ReadRegStr $0 HKLM "${DBX_KEY}" ""
  ${EndIf}
FunctionEnd

; The viewer opens .dbx files: it is offered under "Open with" always, and made what a double
; click opens only when no other program claims .dbx; a claim of another program is never
; replaced. The window opens no file it is given, so the type is the viewer's alone.
Section "-Mailbox type"
  WriteRegStr SHCTX "${PROGID_KEY}" "" "Outlook Express mailbox"
  WriteRegStr SHCTX "${PROGID_KEY}\DefaultIcon" "" "$INSTDIR\vantrel-view.exe,0"
  WriteRegStr SHCTX "${PROGID_KEY}\shell\open\command" "" '"$INSTDIR\vantrel-view.exe" "%1"'
  WriteRegNone SHCTX "${DBX_KEY}\OpenWithProgids" "${PROGID}"
  Call DbxClaim
  ${If} $0 == ""
  ${OrIf} $0 == "${PROGID}"
    WriteRegStr SHCTX "${DBX_KEY}" "" "${PROGID}"
  ${EndIf}
  ; Explorer reads the types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0x1000, p 0, p 0)'
SectionEnd

Section "Uninstall"
  Call un.StopWhileRunning
  Delete "$SMPROGRAMS\Vantrel\Vantrel.lnk"
  Delete "$SMPROGRAMS\Vantrel\Vantrel Viewer.lnk"
  Delete "$SMPROGRAMS\Vantrel\Vantrel (command line).lnk"
  Delete "$SMPROGRAMS\Vantrel\Uninstall Vantrel.lnk"
  RMDir "$SMPROGRAMS\Vantrel"
  Delete "$INSTDIR\vantrel-cli.exe"
  Delete "$INSTDIR\vantrel.exe"
  Delete "$INSTDIR\vantrel-view.exe"
  Delete "$INSTDIR\uninstall.exe"

  ; Only the folders that the install made, and only when they are empty (RMDir without /r):
  ; a file of the user's keeps its folder, and a folder that was there before stays.
  ReadRegStr $0 SHCTX "${PRODUCT_KEY}" "MadeFolders"
  ${DoUntil} $0 == ""
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 $1
      ${IfThen} $2 == "|" ${|} ${ExitDo} ${|}
      ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
      IntOp $1 $1 + 1
    ${Loop}
    StrCpy $2 $0 $1
    IntOp $1 $1 + 1
    StrCpy $0 $0 "" $1
    RMDir $2
  ${Loop}

  ; The type of .dbx files: the ProgID and its name under OpenWithProgids go; .dbx's default
  ; only while it is still the ProgID, for another program may have claimed .dbx since; the
  ; keys only when nothing else is left in them.
  DeleteRegKey SHCTX "${PROGID_KEY}"
  DeleteRegValue SHCTX "${DBX_KEY}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "${DBX_KEY}\OpenWithProgids"
  ReadRegStr $0 SHCTX "${DBX_KEY}" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "${DBX_KEY}" ""
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "${DBX_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0x1000, p 0, p 0)'

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${PRODUCT_KEY}"
  ${UnLog} "Removed ${PRODUCT} ${VERSION} from $INSTDIR."
SectionEnd
