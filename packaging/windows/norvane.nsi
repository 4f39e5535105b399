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
; - speaks the system's language: Russian where Windows' display language
;   is Russian, English otherwise (the uninstaller too);
; - a welcome page, the licence (the GPL, LICENSE.txt), who installs, the
;   parts, the folder (an upgrade shows its own folder, which cannot be
;   changed there), the Install step and the finish page;
; - installs for the current user, without administrator rights, into
;   %LOCALAPPDATA%\Programs\Norvane (HKCU); /AllUsers, or "Everyone" on the
;   mode page, installs into Program Files for all users (HKLM), asking
;   for administrator rights when it has none;
; - /D=folder (last on the command line) chooses the folder; an existing
;   installation is upgraded in its own folder;
; - puts norvane.installed beside the programs: the window keeps its
;   settings in %APPDATA%\Norvane\norvane.ini when it finds that file;
; - App Paths for norvane.exe and norvane-cli.exe (Run box, start), and the
;   folder on the PATH (the user's, or the system's for all users) unless
;   unticked or /NoPath, so that norvane-cli runs by name in a new console;
; - a Start-menu shortcut, a desktop shortcut when chosen (/Desktop when
;   silent), "Open with Norvane" for .adi and .adif through
;   OpenWithProgids, never the files' default program;
; - an entry in Apps & features, and an uninstaller that removes all of
;   the above and nothing else: the folder it made (and the empty folders
;   above it that the installer made), no copy of itself left in %TEMP%;
;   not a log kept in the program's folder; the settings only when asked
;   (a tick, off by default; /RemoveSettings when silent).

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
!include StrFunc.nsh
!include WinMessages.nsh

!ifndef VERSION | STAGE | ICON | OUTFILE
  !error "makensis needs -DVERSION= -DSTAGE= -DICON= -DOUTFILE= (scripts/package-windows.sh passes them)"
!endif

!define NAME "Norvane"
!define PUBLISHER "Norvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane"
!define PROGID "Norvane.adif"
!define APP_KEY "Software\Classes\Applications\norvane.exe"
!define APP_PATHS "Software\Microsoft\Windows\CurrentVersion\App Paths"
!define USER_ENV "Environment"
!define SYSTEM_ENV "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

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
!define MUI_UNCOMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\norvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNorvane)"

Var AllUsers     ; 1: for all users (HKLM, Program Files); 0: this user
Var ChosenDir    ; 1: the folder came from /D= or the directory page
Var DirGiven     ; 1: the folder came from /D=
Var Upgrade      ; 1: an installation is there; its folder is kept
Var ModeJustMe
Var ModeEveryone

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for every system language not listed.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString WelcomeText ${LANG_ENGLISH} "This installs $(^NameDA) ${VERSION}, which adds the transmitter power (TX_PWR) to the QSO records of ADIF logs: the window, norvane.exe, and the command-line program, norvane-cli.exe.$\r$\n$\r$\n$_CLICK"
LangString WelcomeText ${LANG_RUSSIAN} "Эта программа установит $(^NameDA) ${VERSION}, которая добавляет мощность передатчика (TX_PWR) в записи QSO журналов ADIF: окно norvane.exe и программу командной строки norvane-cli.exe.$\r$\n$\r$\n$_CLICK"
LangString StartNorvane ${LANG_ENGLISH} "Start Norvane"
LangString StartNorvane ${LANG_RUSSIAN} "Запустить Norvane"
LangString ModeTitle ${LANG_ENGLISH} "Choose who uses Norvane"
LangString ModeTitle ${LANG_RUSSIAN} "Для кого установить Norvane"
LangString ModeSubtitle ${LANG_ENGLISH} "Install for yourself, or for everyone on this computer."
LangString ModeSubtitle ${LANG_RUSSIAN} "Только для вас или для всех пользователей этого компьютера."
LangString ModeJustMe ${LANG_ENGLISH} "&Just me (no administrator rights needed)"
LangString ModeJustMe ${LANG_RUSSIAN} "&Только для меня (права администратора не нужны)"
LangString ModeEveryone ${LANG_ENGLISH} "&Everyone who uses this computer (needs administrator rights)"
LangString ModeEveryone ${LANG_RUSSIAN} "Для &всех пользователей этого компьютера (нужны права администратора)"
LangString SecProgramName ${LANG_ENGLISH} "Norvane (required)"
LangString SecProgramName ${LANG_RUSSIAN} "Norvane (обязательно)"
LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktopName ${LANG_RUSSIAN} "Ярлык на рабочем столе"
LangString SecOpenWithName ${LANG_ENGLISH} "$\"Open with Norvane$\" for .adi and .adif"
LangString SecOpenWithName ${LANG_RUSSIAN} "$\"Открыть с помощью Norvane$\" для .adi и .adif"
LangString SecPathName ${LANG_ENGLISH} "norvane-cli on the PATH (runs by name in a console)"
LangString SecPathName ${LANG_RUSSIAN} "norvane-cli в PATH (запуск по имени в консоли)"
LangString ShortcutComment ${LANG_ENGLISH} "Add the transmitter power (TX_PWR) to ADIF logs"
LangString ShortcutComment ${LANG_RUSSIAN} "Добавить мощность передатчика (TX_PWR) в журналы ADIF"
LangString UpgradeTitle ${LANG_ENGLISH} "Upgrade Norvane"
LangString UpgradeTitle ${LANG_RUSSIAN} "Обновление Norvane"
LangString UpgradeSubtitle ${LANG_ENGLISH} "Norvane is installed in this folder, and is upgraded there."
LangString UpgradeSubtitle ${LANG_RUSSIAN} "Norvane установлена в этой папке и будет обновлена в ней."
LangString UpgradeText ${LANG_ENGLISH} "Norvane ${VERSION} replaces the installed version in its folder below; your settings and logs stay. Click Install to go on."
LangString UpgradeText ${LANG_RUSSIAN} "Norvane ${VERSION} заменит установленную версию в её папке, указанной ниже; ваши настройки и журналы сохранятся. Нажмите «Установить», чтобы продолжить."
LangString PathTooLong ${LANG_ENGLISH} "The PATH is too long to be changed here; add $INSTDIR to it yourself."
LangString PathTooLong ${LANG_RUSSIAN} "Переменная PATH слишком длинна, чтобы изменить её здесь; добавьте в неё $INSTDIR сами."
LangString PathNotRemoved ${LANG_ENGLISH} "The PATH is too long to be changed here; remove $INSTDIR from it yourself."
LangString PathNotRemoved ${LANG_RUSSIAN} "Переменная PATH слишком длинна, чтобы изменить её здесь; удалите из неё $INSTDIR сами."
LangString UnSecProgramName ${LANG_ENGLISH} "Norvane"
LangString UnSecProgramName ${LANG_RUSSIAN} "Norvane"
LangString UnSecSettingsName ${LANG_ENGLISH} "My settings (%APPDATA%\Norvane)"
LangString UnSecSettingsName ${LANG_RUSSIAN} "Мои настройки (%APPDATA%\Norvane)"
LangString NeedAdminToUninstall ${LANG_ENGLISH} "Norvane is installed for all users: start its uninstaller as administrator."
LangString NeedAdminToUninstall ${LANG_RUSSIAN} "Norvane установлена для всех пользователей: запустите её программу удаления от имени администратора."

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

; The PATH entry. The PATH is the user's (HKCU\Environment) for a per-user
; installation, the system's for all users. A value longer than the
; installer's strings (${NSIS_MAX_STRLEN} characters) would come back
; empty or cut short, so such a PATH is never written: the user is told.

; The PATH value of the mode in $AllUsers: $R0 its text, $R6 its type (2
; expandable, 1 plain), $R5 "ok", "none" (no value yet) or "long".
!macro ReadPath UN
Function ${UN}ReadPath
  ${If} $AllUsers == 1
    StrCpy $R8 -2147483646   ; HKEY_LOCAL_MACHINE
    StrCpy $R9 "${SYSTEM_ENV}"
  ${Else}
    StrCpy $R8 -2147483647   ; HKEY_CURRENT_USER
    StrCpy $R9 "${USER_ENV}"
  ${EndIf}
  ; Its size first (RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND).
  System::Call 'advapi32::RegGetValueW(p R8, w R9, w "Path", i 0x10000006, *i 0 .R6, p 0, *i 0 .R7) i .R5'
  StrCpy $R0 ""
  ${If} $R5 == 2
    StrCpy $R5 "none"
    StrCpy $R6 2
  ${ElseIf} $R5 != 0
    StrCpy $R5 "long"
  ${Else}
    IntOp $R7 $R7 / 2
    ${If} $R7 >= ${NSIS_MAX_STRLEN}
      StrCpy $R5 "long"
    ${Else}
      StrCpy $R5 "ok"
      ${If} $AllUsers == 1
        ReadRegStr $R0 HKLM "${SYSTEM_ENV}" "Path"
      ${Else}
        ReadRegStr $R0 HKCU "${USER_ENV}" "Path"
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ReadPath ""
!insertmacro ReadPath "un."

; Writes $R0 as the PATH of the mode, of type $R6; an empty one goes. Tells
; running programs (Explorer, which starts the next console) of the change.
!macro WritePath UN
Function ${UN}WritePath
  ${If} $AllUsers == 1
    ${If} $R0 == ""
      DeleteRegValue HKLM "${SYSTEM_ENV}" "Path"
    ${ElseIf} $R6 == 1
      WriteRegStr HKLM "${SYSTEM_ENV}" "Path" $R0
    ${Else}
      WriteRegExpandStr HKLM "${SYSTEM_ENV}" "Path" $R0
    ${EndIf}
  ${Else}
    ${If} $R0 == ""
      DeleteRegValue HKCU "${USER_ENV}" "Path"
    ${ElseIf} $R6 == 1
      WriteRegStr HKCU "${USER_ENV}" "Path" $R0
    ${Else}
      WriteRegExpandStr HKCU "${USER_ENV}" "Path" $R0
    ${EndIf}
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro WritePath ""
!insertmacro WritePath "un."

; $R0 without the entries that name $INSTDIR (in any letter case, with or
; without a closing backslash), into $R2; $R3 is 1 when there was one.
; Every other entry stays as it was, empty ones too.
!macro PathWithout UN
Function ${UN}PathWithout
  StrCpy $R2 ""
  StrCpy $R3 0
  StrCpy $R4 $R0  ; what is left to read
  StrCpy $R7 0    ; 1 once an entry is kept
  ${Do}
    StrCpy $R5 0
    ${Do}
      StrCpy $R6 $R4 1 $R5
      ${If} $R6 == ";"
      ${OrIf} $R6 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R5 $R5 + 1
    ${Loop}
    StrCpy $R8 $R6  ; ";" or "" at the entry's end
    ${If} $R5 == 0
      StrCpy $R6 ""
    ${Else}
      StrCpy $R6 $R4 $R5
    ${EndIf}
    ${If} $R6 == $INSTDIR
    ${OrIf} $R6 == "$INSTDIR\"
      StrCpy $R3 1
    ${ElseIf} $R7 == 1
      StrCpy $R2 "$R2;$R6"
    ${Else}
      StrCpy $R2 $R6
      StrCpy $R7 1
    ${EndIf}
    ${If} $R8 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $R5 $R5 + 1
    StrCpy $R4 $R4 "" $R5
  ${Loop}
FunctionEnd
!macroend
!insertmacro PathWithout ""
!insertmacro PathWithout "un."

; Takes $INSTDIR off the PATH of the mode, where it is on it.
!macro RemoveFromPath UN
Function ${UN}RemoveFromPath
  Call ${UN}ReadPath
  ${If} $R5 == "long"
    DetailPrint "$(PathNotRemoved)"
  ${ElseIf} $R5 == "ok"
    Push $R6
    Call ${UN}PathWithout
    Pop $R6
    ${If} $R3 == 1
      StrCpy $R0 $R2
      Call ${UN}WritePath
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro RemoveFromPath ""
!insertmacro RemoveFromPath "un."

Function AddToPath
  Call ReadPath
  ${If} $R5 == "long"
    DetailPrint "$(PathTooLong)"
    Return
  ${EndIf}
  Push $R6
  Call PathWithout
  Pop $R6
  ${If} $R3 == 1
    Return  ; there already
  ${EndIf}
  StrLen $R4 $R0
  StrLen $R5 $INSTDIR
  IntOp $R4 $R4 + $R5
  IntOp $R4 $R4 + 2  ; the ";" and the string's end
  ${If} $R4 > ${NSIS_MAX_STRLEN}
    DetailPrint "$(PathTooLong)"
    Return
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R0 $INSTDIR
  ${Else}
    StrCpy $R4 $R0 1 -1
    ${If} $R4 == ";"
      StrCpy $R0 "$R0$INSTDIR"
    ${Else}
      StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  Call WritePath
FunctionEnd

; The folder the installer makes for $INSTDIR, with the folders above it
; that are not there yet: the uppermost of them, kept in the uninstall key
; (CreatedFolder) so that the uninstaller takes them away when empty.
Function NoteCreatedFolder
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R0 $INSTDIR
    ${Do}
      ${GetParent} $R0 $R1
      ${If} $R1 == ""
      ${OrIf} ${FileExists} "$R1\*.*"
        ${ExitDo}
      ${EndIf}
      StrCpy $R0 $R1
    ${Loop}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedFolder" $R0
  ${EndIf}
FunctionEnd

Section "$(SecProgramName)" SecProgram
  SectionIn RO
  Call NoteCreatedFolder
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
    SW_SHOWNORMAL "" "$(ShortcutComment)"

  ; Both programs start by name (the Run box, start in a console).
  WriteRegStr SHCTX "${APP_PATHS}\norvane.exe" "" "$INSTDIR\norvane.exe"
  WriteRegStr SHCTX "${APP_PATHS}\norvane.exe" "Path" "$INSTDIR"
  WriteRegStr SHCTX "${APP_PATHS}\norvane-cli.exe" "" "$INSTDIR\norvane-cli.exe"
  WriteRegStr SHCTX "${APP_PATHS}\norvane-cli.exe" "Path" "$INSTDIR"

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

Section "$(SecPathName)" SecPath
  Call AddToPath
SectionEnd

Section "$(SecDesktopName)" SecDesktop
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\norvane.exe" "" "$INSTDIR\norvane.exe" 0
SectionEnd

Section "$(SecOpenWithName)" SecOpenWith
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
  ${If} ${SectionIsSelected} ${SecPath}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PathEntry" 1
  ${Else}
    Call RemoveFromPath
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PathEntry" 0
  ${EndIf}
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
  StrCpy $DirGiven 0
  ${If} $INSTDIR != ""
    StrCpy $ChosenDir 1
    StrCpy $DirGiven 1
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
  Call SelectAsBefore
  ClearErrors
  ${GetOptions} $R0 "/Desktop" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoPath" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

; What the installation of the mode chose last time stays chosen: the
; desktop shortcut (off by default) and the PATH entry (on by default).
Function SelectAsBefore
  ${If} ${FileExists} "$DESKTOP\${NAME}.lnk"
    !insertmacro SelectSection ${SecDesktop}
  ${Else}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "PathEntry"
  ${If} ${Errors}
  ${OrIf} $0 != 0
    !insertmacro SelectSection ${SecPath}
  ${Else}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "$(ModeJustMe)"
  Pop $ModeJustMe
  ${NSD_CreateRadioButton} 0 28u 100% 12u "$(ModeEveryone)"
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
  Call SelectAsBefore
FunctionEnd

Function DirectoryPre
  ; Upgrading: the folder is the installation's own, shown but not
  ; changed here (unless /D= chose another).
  StrCpy $Upgrade 0
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $DirGiven != 1
    StrCpy $Upgrade 1
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function DirectoryShow
  ${If} $Upgrade == 1
    !insertmacro MUI_HEADER_TEXT "$(UpgradeTitle)" "$(UpgradeSubtitle)"
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $1 $0 1006  ; the text above the folder
    SendMessage $1 ${WM_SETTEXT} 0 "STR:$(UpgradeText)"
    GetDlgItem $1 $0 1019  ; the folder
    SendMessage $1 ${EM_SETREADONLY} 1 0
    GetDlgItem $1 $0 1001  ; Browse...
    EnableWindow $1 0
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  StrCpy $ChosenDir 1
FunctionEnd

; The uninstaller's parts: the program always; the user's settings only
; when ticked (or /RemoveSettings when silent).
Section "-un.$(UnSecProgramName)" UnSecProgram
  Delete "$INSTDIR\norvane.exe"
  Delete "$INSTDIR\norvane-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\norvane.installed"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a log or anything else the user kept there stays;
  ; so do the folders above it, but for those the installer made.
  RMDir "$INSTDIR"
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "CreatedFolder"
  StrLen $R2 $R0
  ${If} $R2 > 0
    StrCpy $R1 $INSTDIR
    ${Do}
      ${GetParent} $R1 $R1
      StrLen $R3 $R1
      StrCpy $R4 $R1 $R2
      ; Up to the uppermost folder the installer made, no further.
      ${If} $R3 < $R2
      ${OrIf} $R4 != $R0
        ${ExitDo}
      ${EndIf}
      RMDir $R1
    ${Loop}
  ${EndIf}

  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"

  Call un.RemoveFromPath
  DeleteRegKey SHCTX "${APP_PATHS}\norvane.exe"
  DeleteRegKey SHCTX "${APP_PATHS}\norvane-cli.exe"
  !insertmacro RemoveOpenWith
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(UnSecSettingsName)" UnSecSettings
  ; The settings of the user who uninstalls, in their own %APPDATA%.
  SetShellVarContext current
  Delete "$APPDATA\${NAME}\norvane.ini"
  Delete "$APPDATA\${NAME}\.norvane-*"
  RMDir "$APPDATA\${NAME}"
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
SectionEnd

; The uninstaller runs from a copy of itself in %TEMP% (so that it can
; remove its own file); that copy cannot remove itself, so a hidden
; command prompt removes its folder once it has ended.
Function un.onGUIEnd
  Call un.RemoveTempCopy
FunctionEnd

Function un.onUninstSuccess
  ${If} ${Silent}
    Call un.RemoveTempCopy
  ${EndIf}
FunctionEnd

Function un.RemoveTempCopy
  ; Only the copy in a folder of its own under %TEMP%, never the
  ; uninstaller in the program's folder.
  StrLen $R0 $TEMP
  StrCpy $R1 $EXEDIR $R0
  ${If} $R1 == $TEMP
  ${AndIf} $EXEDIR != $TEMP
  ${AndIf} $EXEDIR != $INSTDIR
    ; Three tries, after one, three and eight seconds (ping waits a
    ; second between its echoes), from %TEMP%: a folder that is a
    ; program's current folder cannot be removed.
    SetOutPath "$TEMP"
    StrCpy $R2 'rd /s /q "$EXEDIR" 2>nul'
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c "cd /d "$TEMP" & ping -n 2 127.0.0.1 >nul & $R2 & ping -n 3 127.0.0.1 >nul & $R2 & ping -n 6 127.0.0.1 >nul & $R2"' SW_HIDE
  ${EndIf}
FunctionEnd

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
      MessageBox MB_OK|MB_ICONSTOP "$(NeedAdminToUninstall)" /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/RemoveSettings" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
  Call un.ApplyMode
FunctionEnd
