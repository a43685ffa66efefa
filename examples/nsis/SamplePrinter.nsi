; Sample Printer: a small sample product whose setup records everything it
; installs in the machine's install log through CorLog.dll, the way a printer
; setup program does, and whose uninstaller asks the log whether the product
; is installed, and has corlog.exe remove what the log records of it
; (corlog.exe uninstall), then its driver (corlog.exe remove --driver).
;
; Build (the DLL is packed into the installer and the uninstaller, corlog.exe
; into the uninstaller):
;   makensis -DCORLOG_DLL=/path/to/CorLog.dll -DCORLOG_TOOL=/path/to/corlog.exe
;            [-DOUTFILE=/path/to/setup.exe] SamplePrinter.nsi
; Run silently:  SamplePrinterSetup.exe /S

Unicode true
Target amd64-unicode

!ifndef CORLOG_DLL
  !error "Give the DLL to pack: makensis -DCORLOG_DLL=path/to/CorLog.dll -DCORLOG_TOOL=path/to/corlog.exe SamplePrinter.nsi"
!endif
!ifndef CORLOG_TOOL
  !error "Give the tool to pack: makensis -DCORLOG_DLL=path/to/CorLog.dll -DCORLOG_TOOL=path/to/corlog.exe SamplePrinter.nsi"
!endif
!ifndef OUTFILE
  !define OUTFILE "SamplePrinterSetup.exe"
!endif

!define PRODUCT "Sample Printer"
!define BRAND "Corvane"
!define DRIVER "Sample Laser 100"
!define REGKEY "Software\Sample Printer"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Printer"
!define STARTDIR "$SMPROGRAMS\${PRODUCT}"

; Item types of AddAnyItem (see CorLog.h).
!define ITEM_COMPONENT 0
!define ITEM_START_LINK 5
!define ITEM_START_FOLDER 6

!include LogicLib.nsh
!include x64.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage instfiles

; One call into CorLog.dll, loaded from the plug-in folder by its full path.
; Texts go as wide text ("w") to the W exports, which refuse a character the
; ANSI code page cannot hold instead of recording a "?"; the result comes back
; in $0. A recording call answers 0 when it recorded nothing (the log lock not
; had within 3 seconds, a text refused, a log that cannot be read or written).
!macro CorLog CALL
  System::Call '$PLUGINSDIR\CorLog.dll::${CALL} i .r0'
  ${If} $0 != 1
    DetailPrint `CorLog.dll did not record: ${CALL}`
    SetErrors
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\CorLog.dll" "${CORLOG_DLL}"
FunctionEnd

Section "Sample Printer"
  ClearErrors

  ; The product's component, below the root "Install", under its brand.
  !insertmacro CorLog `AddAnyItemW(w "Install", w "${PRODUCT}", i ${ITEM_COMPONENT}, w "${BRAND}")`

  ; Files and folders.
  SetOutPath "$INSTDIR"
  FileOpen $1 "$INSTDIR\readme.txt" w
  FileWrite $1 "Sample Printer: a sample product recorded in the CorLog install log.$\r$\n"
  FileClose $1
  FileOpen $1 "$INSTDIR\SamplePrinter.ini" w
  FileWrite $1 "[Printer]$\r$\nModel=${DRIVER}$\r$\n"
  FileClose $1
  WriteUninstaller "$INSTDIR\uninstall.exe"
  !insertmacro CorLog `AddFileW(w "${PRODUCT}", w "$INSTDIR\readme.txt")`
  !insertmacro CorLog `AddFileW(w "${PRODUCT}", w "$INSTDIR\SamplePrinter.ini")`
  !insertmacro CorLog `AddFileW(w "${PRODUCT}", w "$INSTDIR\uninstall.exe")`
  !insertmacro CorLog `AddDirectoryW(w "${PRODUCT}", w "$INSTDIR")`

  ; Registry entries, and the keys that are the product's alone.
  WriteRegStr HKLM "${REGKEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  !insertmacro CorLog `AddRegistryW(w "${PRODUCT}", w "HKEY_LOCAL_MACHINE\${REGKEY}\InstallDir")`
  !insertmacro CorLog `AddWholeRegistryKeyW(w "${PRODUCT}", w "HKEY_LOCAL_MACHINE\${REGKEY}")`
  !insertmacro CorLog `AddWholeRegistryKeyW(w "${PRODUCT}", w "HKEY_LOCAL_MACHINE\${UNINSTKEY}")`

  ; The Start-menu folder and its link, under the brand.
  CreateDirectory "${STARTDIR}"
  CreateShortcut "${STARTDIR}\Read Me.lnk" "$INSTDIR\readme.txt"
  !insertmacro CorLog `AddAnyItemW(w "${PRODUCT}", w "${STARTDIR}\Read Me.lnk", i ${ITEM_START_LINK}, w "${BRAND}")`
  !insertmacro CorLog `AddAnyItemW(w "${PRODUCT}", w "${STARTDIR}", i ${ITEM_START_FOLDER}, w "${BRAND}")`

  ; The printer driver, in the brand's driver list.
  !insertmacro CorLog `AddDriverNameW(w "${DRIVER}", w "${BRAND}")`

  ${If} ${Errors}
    SetErrorLevel 3
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\CorLog.dll" "${CORLOG_DLL}"
  File "/oname=$PLUGINSDIR\corlog.exe" "${CORLOG_TOOL}"
FunctionEnd

Section "Uninstall"
  ; Remove only what the log says is installed.
  System::Call '$PLUGINSDIR\CorLog.dll::IsInstalledW(w "${PRODUCT}") i .r0'
  ${If} $0 != 1
    DetailPrint "${PRODUCT} is not installed according to the install log."
    SetErrorLevel 2
    Return
  ${EndIf}
  ; The log knows what the product consists of: corlog removes its Start-menu
  ; entries, files, registry entries and keys and folders (keeping what another
  ; product still records, and what SharedDLLs counts for others), then its
  ; record; what could not be removed stays recorded.
  nsExec::ExecToLog '"$PLUGINSDIR\corlog.exe" uninstall "${PRODUCT}"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "Part of ${PRODUCT} could not be removed; the install log still lists it (corlog uninstall: exit status $0)."
    SetErrorLevel 4
    Return
  ${EndIf}
  ; The driver belongs to the brand's driver list rather than to the component.
  nsExec::ExecToLog '"$PLUGINSDIR\corlog.exe" remove --driver "${DRIVER}" --brand "${BRAND}"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "The install log still lists the driver ${DRIVER} (corlog remove: exit status $0)."
    SetErrorLevel 4
    Return
  ${EndIf}
  DetailPrint "${PRODUCT} removed."
SectionEnd
