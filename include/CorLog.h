/*
 * CorLog.h - the interface of CorLog.dll, the machine-wide install log.
 *
 * Setup programs record what they install, item by item, under named
 * components; queries tell whether a component is installed and which printer
 * drivers a brand has installed. The log holds 8-bit text in the ANSI code
 * page: the plain exports take it as it is, the exports whose names end in W
 * take wide text (UTF-16) and convert it, refusing a text that the code page
 * cannot hold. A text argument may also be the number (1 to 65535) of a
 * string in the calling program's own string table; a null text is the empty
 * text.
 *
 * Recording calls return 1 when the item is in the recording log (and
 * AddAnyItem of type 0 with an empty component and no brand, which names
 * nothing to record, also 1), 0 when nothing was recorded (the log lock was not had within 3 seconds, a text
 * was refused, a log could not be read or written); every such failure is
 * one line on the library's diagnostic stream.
 */
#ifndef CORLOG_H
#define CORLOG_H

#ifdef _WIN32
#include <windows.h>
#define CORLOG_CALL WINAPI
#else
#define CORLOG_CALL
#endif

/* The character of the wide exports: a UTF-16 unit (wchar_t on Windows; the
   builds on other systems take char16_t, as their Windows stand-in does). */
#ifdef _WIN32
typedef wchar_t CORLOG_WCHAR;
#elif defined(__cplusplus)
typedef char16_t CORLOG_WCHAR;
#else
#include <uchar.h>
typedef char16_t CORLOG_WCHAR;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Item types of AddAnyItem. Any other value is recorded as CORLOG_ITEM_SPECIAL. */
#define CORLOG_ITEM_COMPONENT 0    /* item names a child component of the component */
#define CORLOG_ITEM_FILE 1
#define CORLOG_ITEM_DIRECTORY 2
#define CORLOG_ITEM_REGISTRY 3     /* one registry entry */
#define CORLOG_ITEM_REGISTRY_KEY 4 /* a whole registry key */
#define CORLOG_ITEM_START_LINK 5   /* a Start-menu shortcut */
#define CORLOG_ITEM_START_FOLDER 6 /* a Start-menu folder */
#define CORLOG_ITEM_SPECIAL 7

/* Records a file of the component. */
int CORLOG_CALL AddFile(const char* component, const char* item);
/* Records a directory of the component. */
int CORLOG_CALL AddDirectory(const char* component, const char* item);
/* Records a registry entry of the component. */
int CORLOG_CALL AddRegistry(const char* component, const char* item);
/* Records a whole registry key of the component. */
int CORLOG_CALL AddWholeRegistryKey(const char* component, const char* item);
/* Records an item of any type under a brand ("Corvane", "Generic", "OEM", "ZEB",
   "TARN" or any other text; null or empty for none). AddAnyItem("Install",
   "Printer", CORLOG_ITEM_COMPONENT, brand) puts a component into the tree. */
int CORLOG_CALL AddAnyItem(const char* component, const char* item, int itemType, const char* brand);
/* Records a printer driver in the driver list of a brand. */
int CORLOG_CALL AddDriverName(const char* driverName, const char* brand);
/* The same; list selector 1 chooses the second driver list. */
int CORLOG_CALL AddDriverNameEx(const char* driverName, const char* brand, int listSelector);

/* The drivers recorded for a brand, each followed by a line feed (an empty
   text when there are none). Release the result with CorLogFree. */
char* CORLOG_CALL GetAllDriverNames(const char* brand);
/* The same; list selector 1 adds the drivers of the second list. */
char* CORLOG_CALL GetAllDriverNamesEx(const char* brand, int listSelector);
/* 1 when the component lies below the root component "Install", else 0. */
int CORLOG_CALL IsInstalled(const char* component);

/* The wide forms: the same calls with wide texts, each converted to the ANSI
   code page of the machine first. A text holding a character that the code
   page cannot hold (a best-fit neighbour or "?" is never put in its place)
   is refused: the call records and consolidates nothing, returns 0 (the
   lists: null) and names the argument and the character on the diagnostic
   stream. A string number reads the string as the calling program's table
   holds it, by the same rule. */
int CORLOG_CALL AddFileW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item);
int CORLOG_CALL AddDirectoryW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item);
int CORLOG_CALL AddRegistryW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item);
int CORLOG_CALL AddWholeRegistryKeyW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item);
int CORLOG_CALL AddAnyItemW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item, int itemType,
                            const CORLOG_WCHAR* brand);
int CORLOG_CALL AddDriverNameW(const CORLOG_WCHAR* driverName, const CORLOG_WCHAR* brand);
int CORLOG_CALL AddDriverNameExW(const CORLOG_WCHAR* driverName, const CORLOG_WCHAR* brand, int listSelector);
int CORLOG_CALL IsInstalledW(const CORLOG_WCHAR* component);
/* The list as wide text, each name followed by a line feed; release it with
   CorLogFree. */
CORLOG_WCHAR* CORLOG_CALL GetAllDriverNamesW(const CORLOG_WCHAR* brand);
CORLOG_WCHAR* CORLOG_CALL GetAllDriverNamesExW(const CORLOG_WCHAR* brand, int listSelector);

/* Releases a text returned by GetAllDriverNames, GetAllDriverNamesEx or their
   wide forms (null is allowed). */
void CORLOG_CALL CorLogFree(void* text);
/* The interface version: 8. */
int CORLOG_CALL GetDllVersion(void);
/* Always the same empty text; the log's name and place are fixed. Do not free it. */
const char* CORLOG_CALL GetLogFile(void);
/* Does nothing: the log's name and place are fixed. */
void CORLOG_CALL SetLogFile(const char* logFile);
/* Kept for older callers: do nothing, ignore any arguments and return 0. */
int CORLOG_CALL DetectLogFile(void);
int CORLOG_CALL FindLogFile(void);
int CORLOG_CALL GetItemStatus(void);
int CORLOG_CALL SetItemStatus(void);

#ifdef __cplusplus
}
#endif

#endif /* CORLOG_H */
