; The Windows installer of Corvanel, built by scripts/windows/make-installer from a deployed folder
; (cmake --install of the Windows build). makensis gets:
;   -DVERSION=1.0  -DVERSION_FULL=1.0.0.0  -DDEPLOY=<deployed folder>  -DOUTFILE=<installer.exe>
;   -DFILES=<folder of the generated install_files.nsh, uninstall_files.nsh and the document
;   types' register_types.nsh and unregister_types.nsh>
; Installs for all users (Program Files, needs administrator rights) or for the current user only
; (the user's own programs folder, no administrator rights): chosen on a page, or with /AllUsers or
; /CurrentUser on the command line; /S installs silently, /DESKTOP adds the desktop shortcut then.
; An installed copy is upgraded in place (its folder, its files removed first, the person's
; settings kept); a running copy is asked to close first. Explorer gets "发送到 → Corvanel", the
; verb "用 Corvanel 重命名" on the document types and on folders, "打开方式" and App Paths, in the
; scope of the installation (HKCU or HKLM); the uninstaller removes every one of them.

; A 64-bit installer for the 64-bit program; Windows itself refuses it on a 32-bit system.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define APP "Corvanel"
!define PUBLISHER "Corvanel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define SETTINGS_KEY "Software\${APP}"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\corvanel.exe"
!define APPLICATION_KEY "Software\Classes\Applications\corvanel.exe"
!define FOLDER_VERB_KEY "Software\Classes\Directory\shell\Corvanel.Rename"
!define VERB_TEXT "用 Corvanel 重命名"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include Sections.nsh

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION_FULL}"
VIAddVersionKey /LANG=0 "ProductName" "${APP}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${APP} 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${DEPLOY}/share/corvanel/app_icon.ico"
!define MUI_UNICON "${DEPLOY}/share/corvanel/app_icon.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\corvanel.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

; Windows replaces no program file while it runs: a running copy is asked to close first (an
; unattended install waits a few seconds, then gives up with exit code 2).
!macro CLOSE_RUNNING un
Function ${un}close_running
    StrCpy $R8 0
    retry:
    IfFileExists "$INSTDIR\bin\corvanel.exe" 0 done
    ClearErrors
    FileOpen $R9 "$INSTDIR\bin\corvanel.exe" a
    IfErrors busy
    FileClose $R9
    Goto done
    busy:
    IfSilent 0 ask
    IntOp $R8 $R8 + 1
    IntCmp $R8 10 give_up
    Sleep 500
    Goto retry
    ask:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Corvanel 正在运行。请先关闭它，再点“重试”。" IDRETRY retry
    give_up:
    SetErrorLevel 2
    Quit
    done:
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
    Call un.close_running
FunctionEnd

Section "Corvanel" SecMain
    SectionIn RO
    Call close_running
    ; An installed copy: its own uninstaller takes its files and registrations away first (the
    ; person's settings stay), so no file of the old version is left among the new ones.
    IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
    ExecWait '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode /UPGRADE _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
    fresh:
    !include "${FILES}/install_files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Started from the menu, the program's choosers open in the Documents folder (the user's, or
    ; the public one for an installation for everyone), not in the last folder installed.
    SetOutPath "$DOCUMENTS"
    CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\bin\corvanel.exe" "" "$INSTDIR\share\corvanel\app_icon.ico" 0
    ; "发送到" passes every selected document on one command line (up to about 32,000 characters);
    ; the Send To folder is the installing user's own.
    CreateShortCut "$SENDTO\${APP}.lnk" "$INSTDIR\bin\corvanel.exe" "" "$INSTDIR\share\corvanel\app_icon.ico" 0

    ; "运行" and the command line find corvanel.exe; "打开方式" offers it for the document types.
    WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\bin\corvanel.exe"
    WriteRegStr SHCTX "${APP_PATHS_KEY}" "Path" "$INSTDIR\bin"
    WriteRegStr SHCTX "${APPLICATION_KEY}" "FriendlyAppName" "${APP}"
    WriteRegStr SHCTX "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\bin\corvanel.exe,0"
    WriteRegStr SHCTX "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\bin\corvanel.exe" "%1"'
    ; The verb on folders and on each document type. Explorer starts the command once per selected
    ; item; those starts hand their documents to the first window, so a selection gives one list.
    ; "Player" keeps the verb offered for selections of more than 15 items.
    WriteRegStr SHCTX "${FOLDER_VERB_KEY}" "" "${VERB_TEXT}"
    WriteRegStr SHCTX "${FOLDER_VERB_KEY}" "Icon" "$INSTDIR\bin\corvanel.exe,0"
    WriteRegStr SHCTX "${FOLDER_VERB_KEY}" "MultiSelectModel" "Player"
    WriteRegStr SHCTX "${FOLDER_VERB_KEY}\command" "" '"$INSTDIR\bin\corvanel.exe" "%1"'
    !include "${FILES}/register_types.nsh"
    ; Explorer reads the new verbs at once (SHCNE_ASSOCCHANGED).
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallMode" "$MultiUser.InstallMode"
    WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\share\corvanel\app_icon.ico"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section /o "桌面快捷方式" SecDesktop
    SetOutPath "$DOCUMENTS"
    CreateShortCut "$DESKTOP\${APP}.lnk" "$INSTDIR\bin\corvanel.exe" "" "$INSTDIR\share\corvanel\app_icon.ico" 0
SectionEnd

Function .onInit
    !insertmacro MULTIUSER_INIT
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/DESKTOP" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "程序、PDF 模块和运行所需的文件。"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "在桌面上放一个 Corvanel 的快捷方式。"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
    ; Only what the installer put there goes, so a folder the user chose keeps everything else.
    !include "${FILES}/uninstall_files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$DESKTOP\${APP}.lnk"
    Delete "$SENDTO\${APP}.lnk"
    DeleteRegKey SHCTX "${APP_PATHS_KEY}"
    DeleteRegKey SHCTX "${APPLICATION_KEY}"
    DeleteRegKey SHCTX "${FOLDER_VERB_KEY}"
    !include "${FILES}/unregister_types.nsh"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    ; An upgrade stops here: the new version records itself, the person's data stays.
    ${un.GetParameters} $R0
    ClearErrors
    ${un.GetOptions} $R0 "/UPGRADE" $R1
    IfErrors 0 upgraded
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegKey SHCTX "${SETTINGS_KEY}"
    ; The uninstalling user's own data: the key that proves leftover temporaries the program's, and
    ; the choices the window remembers. Last, since it changes what SHCTX means.
    SetShellVarContext current
    Delete "$LOCALAPPDATA\${APP}\temporary-files.key"
    Delete "$LOCALAPPDATA\${APP}\corvanel.ini"
    RMDir "$LOCALAPPDATA\${APP}"
    upgraded:
SectionEnd
