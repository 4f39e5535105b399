; Norvane's Windows installer, built with makensis by scripts/package-windows.sh,
; which passes the defines below. Not a CPack template: the installer is
; per user by default, which CPack's NSIS template does not offer.
;
;   VERSION  the project's version (0.1.0.0)
;   STAGE    the folder holding norvane.exe, norvane-cli.exe, README.txt
;            and LICENSE.txt
;   ICON     the program's icon (.ico)
;   OUTFILE  the installer to write
;
; What it does:
; - installs for the current user, without administrator rights, into
;   %LOCALAPPDATA%\Programs\Norvane (HKCU); /AllUsers, or "Everyone" on the
;   first page, installs into Program Files for all users (HKLM), asking
;   for administrator rights when it has none;
; - /D=folder (last on the command line) chooses the folder; an existing
;   installation is upgraded in its own folder;
; - puts norvane.installed beside the programs: the window keeps its
;   settings in %APPDATA%\Norvane\norvane.ini when it finds that file;
; - a Start-menu shortcut, a desktop shortcut when chosen (/Desktop when
;   silent), "Open with Norvane" for .adi and .adif through
;   OpenWithProgids, never the files' default program;
; - an entry in Apps & features, and an uninstaller that removes all of
;   the above and nothing else: not the settings, not a log kept in the
;   program's folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include Sections.nsh

!ifndef VERSION | STAGE | ICON | OUTFILE
  !error "makensis needs -DVERSION= -DSTAGE= -DICON= -DOUTFILE= (scripts/package-windows.sh passes them)"
!endif

!define NAME "Norvane"
!define PUBLISHER "Norvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane"
!define PROGID "Norvane.adif"
!define APP_KEY "Software\Classes\Applications\norvane.exe"

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
; No InstallDir: .onInit sets the folder for the chosen mode unless /D= did.

VIProductVersion "${VERSION}"
VIAddVersionKey ProductName "${NAME}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey FileDescription "${NAME} setup"
VIAddVersionKey LegalCopyright "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\norvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Norvane"

Var AllUsers     ; 1: for all users (HKLM, Program Files); 0: this user
Var ChosenDir    ; 1: the folder came from /D= or the directory page
Var ModeJustMe
Var ModeEveryone

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Sets the shell folders, the registry root (SHCTX) and, unless chosen, the
; folder for the mode in $AllUsers; an installation already there keeps its
; folder.
!macro ApplyMode UN
Function ${UN}ApplyMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${If} $ChosenDir != 1
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${ElseIf} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${NAME}"
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ApplyMode ""
!insertmacro ApplyMode "un."

; Whether this process has administrator rights.
!macro IsAdmin UN
Function ${UN}IsAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Push 1
  ${Else}
    Push 0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro IsAdmin ""
!insertmacro IsAdmin "un."

; Deletes a key the installer may have made, only when nothing else is in
; it: no subkey, no value, not even a default value.
!macro DeleteKeyIfEmpty ROOT KEY
  Push $R8
  Push $R9
  EnumRegKey $R8 ${ROOT} "${KEY}" 0
  EnumRegValue $R9 ${ROOT} "${KEY}" 0
  ${If} $R8 == ""
  ${AndIf} $R9 == ""
    ClearErrors
    ReadRegStr $R9 ${ROOT} "${KEY}" ""
    ${If} ${Errors}
      DeleteRegKey ${ROOT} "${KEY}"
    ${EndIf}
  ${EndIf}
  Pop $R9
  Pop $R8
!macroend

; Takes back "Open with Norvane": the program's own keys, its name in the
; extensions' lists, and those lists and keys when nothing else is in them.
!macro RemoveOpenWith
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "${APP_KEY}"
  DeleteRegValue SHCTX "Software\Classes\.adi\OpenWithProgids" "${PROGID}"
  DeleteRegValue SHCTX "Software\Classes\.adif\OpenWithProgids" "${PROGID}"
  !insertmacro DeleteKeyIfEmpty SHCTX "Software\Classes\.adi\OpenWithProgids"
  !insertmacro DeleteKeyIfEmpty SHCTX "Software\Classes\.adif\OpenWithProgids"
  !insertmacro DeleteKeyIfEmpty SHCTX "Software\Classes\.adi"
  !insertmacro DeleteKeyIfEmpty SHCTX "Software\Classes\.adif"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Norvane (required)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\norvane.exe"
  File "${STAGE}\norvane-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  ; The window looks for this file to keep its settings per user.
  FileOpen $0 "$INSTDIR\norvane.installed" w
  FileWrite $0 "Installed by Norvane's setup: norvane.exe keeps its settings in %APPDATA%\Norvane\norvane.ini.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\norvane.exe" "" "$INSTDIR\norvane.exe" 0 \
    SW_SHOWNORMAL "" "Add the transmitter power (TX_PWR) to ADIF logs"

  ${If} $AllUsers == 1
    StrCpy $1 '"$INSTDIR\uninstall.exe" /AllUsers'
  ${Else}
    StrCpy $1 '"$INSTDIR\uninstall.exe"'
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\norvane.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$1"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$1 /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\norvane.exe" "" "$INSTDIR\norvane.exe" 0
SectionEnd

Section "$\"Open with Norvane$\" for .adi and .adif" SecOpenWith
  ; The program's own type, offered in "Open with" beside the default
  ; program the user's logger set; the extensions' default is not touched.
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "ADIF log"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\norvane.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\norvane.exe" "%1"'
  WriteRegNone SHCTX "Software\Classes\.adi\OpenWithProgids" "${PROGID}"
  WriteRegNone SHCTX "Software\Classes\.adif\OpenWithProgids" "${PROGID}"
  WriteRegStr SHCTX "${APP_KEY}" "FriendlyAppName" "${NAME}"
  WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" '"$INSTDIR\norvane.exe" "%1"'
  WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ".adi" ""
  WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ".adif" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "-Size"
  ; What an older installation made and is not chosen this time goes.
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\${NAME}.lnk"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecOpenWith}
    !insertmacro RemoveOpenWith
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  StrCpy $AllUsers 0
  StrCpy $ChosenDir 0
  ${If} $INSTDIR != ""
    StrCpy $ChosenDir 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} ${Silent}
    Call IsAdmin
    Pop $0
    ${If} $0 != 1
      ; Silent: no question to ask; the caller starts it elevated.
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  Call ApplyMode
  ; What the last installation chose stays chosen.
  ${If} ${FileExists} "$DESKTOP\${NAME}.lnk"
    !insertmacro SelectSection ${SecDesktop}
  ${Else}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/Desktop" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "Choose who uses Norvane" "Install for yourself, or for everyone on this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "&Just me (no administrator rights needed)"
  Pop $ModeJustMe
  ${NSD_CreateRadioButton} 0 28u 100% 12u "&Everyone who uses this computer (needs administrator rights)"
  Pop $ModeEveryone
  ${If} $AllUsers == 1
    ${NSD_Check} $ModeEveryone
  ${Else}
    ${NSD_Check} $ModeJustMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $ModeEveryone $0
  ${If} $0 == ${BST_CHECKED}
    Call IsAdmin
    Pop $1
    ${If} $1 != 1
      ; Started again with administrator rights, the installer goes on
      ; there; this one ends.
      ExecShell "runas" "$EXEPATH" "/AllUsers"
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call ApplyMode
FunctionEnd

Function DirectoryPre
  ; Upgrading: the folder is the installation's own.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $ChosenDir != 1
    Abort
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  StrCpy $ChosenDir 1
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\norvane.exe"
  Delete "$INSTDIR\norvane-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\norvane.installed"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a log or anything else the user kept there stays.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"

  !insertmacro RemoveOpenWith
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The settings in %APPDATA%\Norvane are the user's, and stay.
SectionEnd

Function un.onInit
  SetRegView 64
  StrCpy $AllUsers 0
  StrCpy $ChosenDir 1  ; the uninstaller's own folder
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    Call un.IsAdmin
    Pop $0
    ${If} $0 != 1
      MessageBox MB_OK|MB_ICONSTOP "Norvane is installed for all users: start its uninstaller as administrator." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  Call un.ApplyMode
FunctionEnd
