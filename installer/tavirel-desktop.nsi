; Tavirel Desktop's setup program (NSIS 3, Modern UI 2), built by the win32 presets' tavirel_setup target:
;   makensis -DVERSION=1.0.0 -DVERSION_NUMBERS=1.0.0.0 -DPROGRAMS=<folder of the two exes>
;            -DREADME=<README.txt> -DLICENSE=<LICENSE.txt> -DNOTICES=<THIRD-PARTY-NOTICES.txt>
;            -DOUTFILE=<setup.exe> tavirel-desktop.nsi
;
; It installs for every user of the machine (Program Files, the All Users Start menu, the uninstall entry under
; HKLM), so it asks for administrator rights. The program's own settings and the desktop sync software's Core
; folder belong to the user who runs it (HKCU).
;
; Installing over an install in the same folder replaces it in place; one in another folder is uninstalled first.
;
; Silent: /S, with /D=FOLDER (last on the command line, no quotes) for another folder. Components in silent mode
; are the defaults: the program, tavirel-convert, the conduit when the desktop sync software is there, and no
; desktop shortcut; /DESKTOPSHORTCUT adds the shortcut and /NOCONDUIT leaves the conduit out (also as the choices
; the components page starts with). Exit codes: 0 done, 1 cancelled, 2 aborted by an error, 3 Tavirel Desktop is running.

!ifndef VERSION | VERSION_NUMBERS | PROGRAMS | README | LICENSE | NOTICES | OUTFILE
    !error "VERSION, VERSION_NUMBERS, PROGRAMS, README, LICENSE, NOTICES and OUTFILE must be given with /D"
!endif

Unicode false
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh

!define PRODUCT "Tavirel Desktop"
!define PUBLISHER "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavirel Desktop"
!define SETTINGS_KEY "Software\Korvane\QuorethDroplet"
!define CORE_KEY "Software\U.S. Robotics\Pilot Desktop\Core"
!define INSTANCE_MUTEX "This is Quoreth Converter 1.0 from Korvane"
!define STARTMENU "$SMPROGRAMS\Tavirel Desktop"
!define EXIT_RUNNING 3

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} Uninstall"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tavirel Desktop"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the Tavirel Desktop developers, MIT licence"
VIAddVersionKey "OriginalFilename" "TavirelDesktop-${VERSION}-setup.exe"

Var CoreFolder        ; the desktop sync software's Core folder, or empty when there is none
Var CreatedFolder     ; 1 when this setup (or the one it replaces) made $INSTDIR
Var ConduitRegistered ; 1 when this setup (or the one it replaces) registered the conduit

; The program's own icon and pictures (scripts/draw-resources.sh draws them), and its name where NSIS would put
; its own at the foot of every page.
BrandingText "${PRODUCT} ${VERSION}"
!define MUI_ICON "../src/resources/tavirel.ico"
!define MUI_UNICON "../src/resources/tavirel.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "../src/resources/setup_header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "../src/resources/setup_header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "../src/resources/setup_side.bmp"
!define MUI_ABORTWARNING
; The components' descriptions beside the list, where they have the page's height: in the small box under the
; list, a description of two lines runs past the page's foot at Wine's dialog font.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Tavirel Desktop"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgramAsUser

!insertmacro MUI_PAGE_WELCOME
; The licence is MIT: nothing to accept, so the page only shows it, with Next.
!define MUI_LICENSEPAGE_TEXT_TOP "Tavirel Desktop is free software under the MIT licence:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "THIRD-PARTY-NOTICES.txt, installed beside the program, has the licences of the parts of others it holds."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Asks the user to close Tavirel Desktop while a copy runs (its single-instance mutex exists): Retry looks again,
; Cancel (and silent mode) ends with exit code 3.
!macro CLOSE_RUNNING_PROGRAM un
Function ${un}CloseRunningProgram
    Push $0
    retry:
    System::Call 'kernel32::OpenMutexA(i 0x00100000, i 0, t "${INSTANCE_MUTEX}") i .r0'
    ${If} $0 <> 0
        System::Call 'kernel32::CloseHandle(i r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Tavirel Desktop is running.$\r$\n$\r$\nPlease close it, then choose Retry." /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_RUNNING}
        Quit
    ${EndIf}
    Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

Section "!Tavirel Desktop" SecProgram
    SectionIn RO
    ; An install in another folder is taken away first (its uninstaller, silently, so the settings stay), so that
    ; one install and one uninstall entry remain. The uninstaller runs in place and cannot delete itself: that and
    ; the folder, when its setup made it, are done here.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
    ${AndIf} ${FileExists} "$0\Uninstall.exe"
        DetailPrint "Removing the earlier install in $0"
        ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
        ExecWait '"$0\Uninstall.exe" /S _?=$0'
        Delete "$0\Uninstall.exe"
        ${If} $1 == 1
            RMDir "$0"
        ${EndIf}
    ${EndIf}
    ; What an earlier setup into this folder recorded still holds after this one replaces it.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
        ${If} $0 == 1
            StrCpy $CreatedFolder 1
        ${EndIf}
        ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "ConduitRegistered"
        ${If} $0 == 1
            StrCpy $ConduitRegistered 1
        ${EndIf}
    ${EndIf}
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $CreatedFolder 1
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "${PROGRAMS}/TavirelDesktop.exe"
    ; libheif and libde265 (LGPL) stay DLLs of their own beside both programs, which read HEIC photos through
    ; them; this section is always installed, so tavirel-convert.exe finds them too.
    File "${PROGRAMS}/libheif.dll"
    File "${PROGRAMS}/libde265.dll"
    File "${README}"
    File "${LICENSE}"
    File "${NOTICES}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    SetShellVarContext all
    CreateDirectory "${STARTMENU}"
    CreateShortcut "${STARTMENU}\Tavirel Desktop.lnk" "$INSTDIR\TavirelDesktop.exe"
    CreateShortcut "${STARTMENU}\README.lnk" "$INSTDIR\README.txt"
    CreateShortcut "${STARTMENU}\Uninstall Tavirel Desktop.lnk" "$INSTDIR\Uninstall.exe"
SectionEnd

Section "tavirel-convert" SecConvert
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}/tavirel-convert.exe"
SectionEnd

Section /o "Desktop shortcut" SecDesktop
    SetShellVarContext all
    CreateShortcut "$DESKTOP\Tavirel Desktop.lnk" "$INSTDIR\TavirelDesktop.exe"
SectionEnd

; Offered only when the desktop sync software's Core folder is there (.onInit); needs tavirel-convert.exe.
Section "Photo of the day" SecConduit
    DetailPrint "Registering the photo-of-the-day conduit in $CoreFolder"
    ClearErrors
    ExecWait '"$INSTDIR\tavirel-convert.exe" --install-conduit' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
        DetailPrint "The conduit was not registered (tavirel-convert exit code $0)."
        MessageBox MB_OK|MB_ICONEXCLAMATION \
            "The photo-of-the-day conduit could not be registered.$\r$\nThe rest of Tavirel Desktop is installed." \
            /SD IDOK
    ${Else}
        StrCpy $ConduitRegistered 1
    ${EndIf}
SectionEnd

Section "-Uninstall entry"
    StrCpy $1 0
    ${ForEach} $2 ${SecProgram} ${SecConduit} + 1
        ${If} ${SectionIsSelected} $2
            SectionGetSize $2 $0
            IntOp $1 $1 + $0
        ${EndIf}
    ${Next}
    ; The uninstaller is written, not packed, so no section counts it.
    FileOpen $3 "$INSTDIR\Uninstall.exe" r
    FileSeek $3 0 END $0
    FileClose $3
    IntOp $0 $0 / 1024
    IntOp $1 $1 + $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TavirelDesktop.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; What the uninstaller may undo beyond its own files.
    IntOp $CreatedFolder $CreatedFolder + 0
    IntOp $ConduitRegistered $ConduitRegistered + 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CreatedFolder" $CreatedFolder
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "ConduitRegistered" $ConduitRegistered
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "TavirelDesktop.exe, its README, licence and notices, and the Start menu folder."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecConvert} "tavirel-convert.exe, the conversion on the command line."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to Tavirel Desktop on the desktop."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecConduit} \
        "Registers the photo-of-the-day conduit with the HotSync Manager (installs tavirel-convert too)."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    Call CloseRunningProgram
    ; The conduit is offered only with the desktop sync software's Core folder in place.
    ReadRegStr $CoreFolder HKCU "${CORE_KEY}" "Path"
    ${If} $CoreFolder == ""
    ${OrIfNot} ${FileExists} "$CoreFolder\*.*"
        StrCpy $CoreFolder ""
        !insertmacro UnselectSection ${SecConduit}
        SectionSetText ${SecConduit} ""
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/NOCONDUIT" $R1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecConduit}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/DESKTOPSHORTCUT" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecDesktop}
    ${EndIf}
FunctionEnd

; The conduit is registered by tavirel-convert.exe: choosing it chooses tavirel-convert, leaving that out leaves it out.
Function .onSelChange
    ${If} $0 == ${SecConduit}
    ${AndIf} ${SectionIsSelected} ${SecConduit}
        !insertmacro SelectSection ${SecConvert}
    ${ElseIf} $0 == ${SecConvert}
    ${AndIfNot} ${SectionIsSelected} ${SecConvert}
        !insertmacro UnselectSection ${SecConduit}
    ${EndIf}
FunctionEnd

; Setup runs with administrator rights, and a program it started itself would have them too: its settings would go
; under the administrator's account and its file dialogs would open as administrator. Explorer, the shell of the
; user who is logged on, runs with that user's ordinary rights; handed the program, it starts it as that user.
Function StartProgramAsUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\TavirelDesktop.exe"'
FunctionEnd

Function un.onInit
    Call un.CloseRunningProgram
FunctionEnd

; Takes away exactly what setup put in place, and the program's settings only when the user says so.
Section "Uninstall"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "ConduitRegistered"
    ${If} $0 == 1
    ${AndIf} ${FileExists} "$INSTDIR\tavirel-convert.exe"
        DetailPrint "Removing the photo-of-the-day conduit's registration"
        ExecWait '"$INSTDIR\tavirel-convert.exe" --remove-conduit' $1
        DetailPrint "tavirel-convert exit code $1"
    ${EndIf}

    Delete "$INSTDIR\TavirelDesktop.exe"
    Delete "$INSTDIR\tavirel-convert.exe"
    Delete "$INSTDIR\libheif.dll"
    Delete "$INSTDIR\libde265.dll"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"

    SetShellVarContext all
    Delete "${STARTMENU}\Tavirel Desktop.lnk"
    Delete "${STARTMENU}\README.lnk"
    Delete "${STARTMENU}\Uninstall Tavirel Desktop.lnk"
    RMDir "${STARTMENU}"
    Delete "$DESKTOP\Tavirel Desktop.lnk"

    ClearErrors
    EnumRegKey $1 HKCU "${SETTINGS_KEY}" 0
    ${IfNot} ${Errors}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 \
            "Keep your Tavirel Desktop settings (the window's options and the picture settings) for a later install?" \
            /SD IDYES IDYES keep_settings
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        DeleteRegKey /ifempty HKCU "Software\Korvane"
        keep_settings:
    ${EndIf}

    ; Only a folder setup made, and only when it is empty: a file the user put there keeps it.
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
    ${If} $0 == 1
        RMDir "$INSTDIR"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
