; The Windows installer of Fabrano Backup (NSIS 3, Unicode; the file is UTF-8: makensis -INPUTCHARSET UTF8).
; scripts/package-windows.sh builds it:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DBINDIR=<build>/bin -DOUTFILE=<setup.exe> fabrano-backup.nsi
;
; Installed for the user alone, in %LOCALAPPDATA%\Programs\Fabrano Backup: no elevation, and a
; folder in the user's profile, which no other user may write, so nobody else can replace the
; programs or the zip library loaded from beside them. (A machine-wide install would need an
; administrator, whose own registry and profile, not the user's, its installer and uninstaller would
; then see: the start with Windows and the settings are the user's.) Switches of a silent install (/S):
;   /AUTOSTART=1   the tray program starts with Windows (HKCU Run); /AUTOSTART=0 turns it off.
;                  Without it, a new install leaves it off and a reinstall keeps what was chosen.
; and of the uninstaller (uninstall.exe /S):
;   /REMOVESETTINGS=1   also the settings, the run history and the run locks; backups never.

Unicode true
; The programs are 64-bit, and so is the installer: it runs where they run.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A program file that cannot be written stops the install: never a mix of two versions.
AllowSkipFiles off

!ifndef VERSION
  !error "VERSION is the project's version: -DVERSION=1.0.0"
!endif
!ifndef BINDIR
  !error "BINDIR is the build's bin folder: -DBINDIR=<build>/bin"
!endif
!ifndef OUTFILE
  !define OUTFILE "fabrano-backup-${VERSION}-setup.exe"
!endif

; The class of the tray program's hidden window, which ends the program on WM_CLOSE.
!define TRAY_WINDOW_CLASS "FabranoTrayWindow"
!define PRODUCT "Fabrano Backup"
!define TRAY_EXE "fabrano-backup-tray.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\FabranoBackup"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Fabrano Backup"
; How long a tray program that was asked to end may take to finish, in milliseconds.
!define TRAY_PATIENCE 15000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
SpaceTexts none

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "LegalCopyright" ""  ; a standard key, which makensis wants present

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${TRAY_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT} agora"

; No folder page: the user's own program folder is the safe place, and a folder other users may
; write would let them replace what the tool runs.
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

LangString TrayStillOpen ${LANG_PORTUGUESEBR} "O ${PRODUCT} continua aberto e não pode ser substituído nem removido enquanto estiver em execução.$\r$\n$\r$\nSe houver um backup em andamento, aguarde o fim dele. Depois feche o programa pelo ícone na área de notificação (Sair) e clique em Repetir."
LangString FileInUse ${LANG_PORTUGUESEBR} "O arquivo $R0 está em uso (talvez por um backup em andamento) e não pode ser substituído nem removido.$\r$\n$\r$\nAguarde o fim do backup ou feche o programa que o usa e clique em Repetir."
LangString NotRemoved ${LANG_PORTUGUESEBR} "O arquivo $R0 não pôde ser removido; a desinstalação foi interrompida. Tente de novo depois de fechar o programa."
LangString Stopped ${LANG_PORTUGUESEBR} "Nada foi alterado."
LangString SettingsKept ${LANG_PORTUGUESEBR} "As configurações, o histórico e todos os backups foram mantidos."
LangString BackupsKept ${LANG_PORTUGUESEBR} "Os backups foram mantidos; as pastas que ainda contêm outros arquivos também."

Var TrayWasRunning

; ${un} is empty for the installer's copy of a function and "un." for the uninstaller's.
!macro ProgramFunctions un
  ; Asks every tray program of this session to end (WM_CLOSE to its hidden window) and waits for
  ; its process to be gone. Sets $R0 to 1 when one refused or outlived the wait, else 0.
  Function ${un}CloseTray
    Push $R1
    Push $R2
    Push $R3
    StrCpy $R0 0
    ${Do}
      FindWindow $R1 "${TRAY_WINDOW_CLASS}"
      ${If} $R1 = 0
        ${Break}
      ${EndIf}
      StrCpy $TrayWasRunning 1
      DetailPrint "Fechando o ${PRODUCT} em execução…"
      System::Call "user32::GetWindowThreadProcessId(p R1, *i .R2)"
      System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i R2) p.R3"  ; SYNCHRONIZE
      System::Call "user32::PostMessageW(p R1, i ${WM_CLOSE}, p 0, p 0)"
      ${If} $R3 P<> 0
        System::Call "kernel32::WaitForSingleObject(p R3, i ${TRAY_PATIENCE}) i.R2"
        System::Call "kernel32::CloseHandle(p R3)"
      ${Else}
        StrCpy $R2 -1
      ${EndIf}
      ${If} $R2 <> 0  ; not ended (WAIT_OBJECT_0 is 0)
        StrCpy $R0 1
        ${Break}
      ${EndIf}
    ${Loop}
    Pop $R3
    Pop $R2
    Pop $R1
  FunctionEnd

  ; Sets $R0 to the first of the program files that something holds open (a running program, or a
  ; backup using the zip library), or to "" when none is: a file in use can be neither replaced
  ; nor removed, and finding it out before touching any keeps the installation whole.
  Function ${un}FileInUse
    Push $R1
    Push $R2
    Push $R3
    StrCpy $R0 ""
    ${ForEach} $R1 0 2 + 1
      ${Select} $R1
        ${Case} 0
          StrCpy $R2 "$INSTDIR\fabrano-backup.exe"
        ${Case} 1
          StrCpy $R2 "$INSTDIR\${TRAY_EXE}"
        ${Case} 2
          StrCpy $R2 "$INSTDIR\DZIP32.DLL"
      ${EndSelect}
      ${If} ${FileExists} $R2
        ClearErrors
        FileOpen $R3 $R2 a  ; for writing: refused while the file runs or is loaded
        ${If} ${Errors}
          StrCpy $R0 $R2
          ${Break}
        ${EndIf}
        FileClose $R3
      ${EndIf}
    ${Next}
    Pop $R3
    Pop $R2
    Pop $R1
  FunctionEnd

  ; Ends the tray program and makes sure no program file is in use, asking the user to retry;
  ; aborts (exit code 2) when they cancel, and at once in a silent run.
  Function ${un}FreeTheProgramFiles
    ${Do}
      Call ${un}CloseTray
      ${If} $R0 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TrayStillOpen)" /SD IDCANCEL IDRETRY again
        DetailPrint "$(TrayStillOpen)"
        Goto refuse
      ${EndIf}
      Call ${un}FileInUse
      ${If} $R0 == ""
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(FileInUse)" /SD IDCANCEL IDRETRY again
      DetailPrint "$(FileInUse)"
      refuse:
        DetailPrint "$(Stopped)"
        SetErrorLevel 2
        Abort
      again:
    ${Loop}
  FunctionEnd
!macroend
!insertmacro ProgramFunctions ""
!insertmacro ProgramFunctions "un."

Section "Programas" SecPrograms
  SectionIn RO
  Call FreeTheProgramFiles
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${BINDIR}\fabrano-backup.exe"
  File "${BINDIR}\${TRAY_EXE}"
  File "${BINDIR}\DZIP32.DLL"
  ; No config.ini: the tool chooses its settings file itself.
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${TRAY_EXE}" "" "$INSTDIR\${TRAY_EXE}" 0 \
    SW_SHOWNORMAL "" "Backups do banco de dados"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${TRAY_EXE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Iniciar com o Windows" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${TRAY_EXE}"'
SectionEnd

Section "-Finish"
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  ; A tray program ended for the update comes back; interactively the last page offers it.
  ${If} ${Silent}
  ${AndIf} $TrayWasRunning = 1
    Exec '"$INSTDIR\${TRAY_EXE}"'
  ${EndIf}
SectionEnd

Function .onInit
  StrCpy $TrayWasRunning 0
  ; A reinstall keeps the start with Windows that was chosen before, unless told otherwise.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 != ""
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "1"
      !insertmacro SelectSection ${SecAutostart}
    ${Else}
      !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes one file by name; on failure stops the uninstall with the registration still in place,
; so it can be run again.
!macro RemoveProgramFile file
  ClearErrors
  Delete "${file}"
  ${If} ${Errors}
    StrCpy $R0 "${file}"
    DetailPrint "$(NotRemoved)"
    MessageBox MB_OK|MB_ICONSTOP "$(NotRemoved)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend

Section "un.Programas" SecUnPrograms
  SectionIn RO
  Call un.FreeTheProgramFiles
  !insertmacro RemoveProgramFile "$INSTDIR\fabrano-backup.exe"
  !insertmacro RemoveProgramFile "$INSTDIR\${TRAY_EXE}"
  !insertmacro RemoveProgramFile "$INSTDIR\DZIP32.DLL"
  Delete "$INSTDIR\uninstall.exe"

  ; The shortcut, the start with Windows and the registration are this installation's only when
  ; it is the one registered (a stray copy of the uninstaller leaves another one's alone).
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
  ${OrIf} $0 == ""
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ; Only when empty: settings the tool keeps beside its programs stay with the folder.
  RMDir "$INSTDIR"
SectionEnd

; Off unless chosen. Only the tool's own files, each by name, and then their folders when nothing
; else is left in them: a backup someone keeps there is never touched.
Section /o "un.Configurações e histórico" SecRemoveSettings
  ${ForEach} $1 0 1 + 1
    ${If} $1 = 0
      StrCpy $0 "$APPDATA\fabrano"
    ${Else}
      StrCpy $0 "$INSTDIR"
    ${EndIf}
    Delete "$0\config.ini"
    Delete "$0\config.last.ini"
    Delete "$0\config.history.jsonl"
  ${Next}
  Delete "$APPDATA\fabrano\aliases.ini"
  RMDir "$APPDATA\fabrano"
  Delete "$LOCALAPPDATA\fabrano\history.jsonl"
  Delete "$LOCALAPPDATA\fabrano\*.lock"
  RMDir "$LOCALAPPDATA\fabrano"
  RMDir "$INSTDIR"
  DetailPrint "$(BackupsKept)"
SectionEnd

Section "-un.Report"
  ${IfNot} ${SectionIsSelected} ${SecRemoveSettings}
    DetailPrint "$(SettingsKept)"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} "O ${PRODUCT}, o ícone na área de notificação e o atalho no menu Iniciar."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Abre o ícone do ${PRODUCT} na área de notificação ao entrar no Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnPrograms} "Os programas, o atalho no menu Iniciar e o início com o Windows."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRemoveSettings} "Remove também as configurações, o histórico de backups e as travas. Os backups nunca são removidos."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == "1"
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
