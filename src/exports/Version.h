/* The version of CorLog.dll, in one place for the version resource (CorLog.rc)
   and the code that reports it (corlog --version). Kept C and resource
   compiler friendly: plain defines only. */
#ifndef CORLOG_EXPORTS_VERSION_H
#define CORLOG_EXPORTS_VERSION_H

#define CORLOG_VERSION_MAJOR 8
#define CORLOG_VERSION_NUMBERS 8, 0, 0, 0
#define CORLOG_VERSION_TEXT "8.0.0.0"

#endif /* CORLOG_EXPORTS_VERSION_H */
