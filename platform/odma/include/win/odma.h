// Document management: the nine calls an application makes, forwarded by
// this dispatcher to the provider module named by the default value of
// HKEY_LOCAL_MACHINE\SOFTWARE\ODMA32 (an absolute path of a module that
// exports the same nine calls, with C linkage). Without a provider
// ODMRegisterApp answers ODM_E_NODMS and no other call is forwarded.
//
// Every text buffer is ODM_DOCID_MAX characters with its terminator; a text
// the provider answers is cut to ODM_DOCID_MAX - 1 characters and
// terminated, whatever its length.
#ifndef WIN_ODMA_H
#define WIN_ODMA_H

#include <win/types.h>

namespace win {

using ODMHANDLE = LPVOID;
using ODMSTATUS = int;
using ODMSAVEASCALLBACK = LPSTR (*)(DWORD envData, LPSTR format, LPVOID instanceData);

inline constexpr int ODM_DOCID_MAX = 255;
inline constexpr int ODM_FILENAME_MAX = 255;

inline constexpr ODMSTATUS ODM_SUCCESS = 0;
inline constexpr ODMSTATUS ODM_E_NODMS = 3;      // no document manager
inline constexpr ODMSTATUS ODM_E_APPSELECT = 6;  // the user asked for the application's dialog
inline constexpr ODMSTATUS ODM_E_ACCESS = 9;     // access refused
inline constexpr ODMSTATUS ODM_E_OTHERAPP = 15;  // the document belongs to another application

// Modes of ODMOpenDoc.
inline constexpr DWORD ODM_MODIFYMODE = 1;
inline constexpr DWORD ODM_VIEWMODE = 2;

// The provider key of the registry store.
inline constexpr const char* odmProviderKey = "SOFTWARE\\ODMA32";

extern "C" {

ODMSTATUS ODMRegisterApp(ODMHANDLE* handle, WORD version, LPSTR appId, DWORD envData,
                         LPVOID reserved);
void ODMUnRegisterApp(ODMHANDLE handle);
ODMSTATUS ODMSelectDoc(ODMHANDLE handle, LPSTR docId, LPDWORD flags);
ODMSTATUS ODMOpenDoc(ODMHANDLE handle, DWORD flags, LPSTR docId, LPSTR docLocation);
ODMSTATUS ODMSaveDoc(ODMHANDLE handle, LPSTR docId, LPSTR newDocId);
ODMSTATUS ODMCloseDoc(ODMHANDLE handle, LPSTR docId, DWORD activeTime, DWORD pagesPrinted,
                      LPVOID sessionData, WORD dataLength);
ODMSTATUS ODMNewDoc(ODMHANDLE handle, LPSTR docId, DWORD flags, LPSTR format, LPSTR docLocation);
ODMSTATUS ODMSaveAs(ODMHANDLE handle, LPSTR docId, LPSTR newDocId, LPSTR format,
                    ODMSAVEASCALLBACK callback, LPVOID instanceData);
ODMSTATUS ODMActivate(ODMHANDLE handle, WORD action, LPSTR docId);

}  // extern "C"

}  // namespace win

#endif
