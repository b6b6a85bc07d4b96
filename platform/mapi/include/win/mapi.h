// The mail controls: the sign-on control ("MSMAPI.MAPISession") and the
// message control ("MSMAPI.MAPIMessages"), built-in components reached
// through IDispatch by dispatch id. A message is handed to the desktop's
// composer, xdg-email, started with an argument vector (never a shell) and
// not waited for; the user sends it from their own mail program.
#ifndef WIN_MAPI_H
#define WIN_MAPI_H

#include <win/oleauto.h>

namespace win {

extern const CLSID CLSID_MAPISession;
extern const CLSID CLSID_MAPIMessages;

// Sign-on control members.
inline constexpr DISPID DISPID_MAPISESSION_SESSIONID = 5;  // read only
inline constexpr DISPID DISPID_MAPISESSION_USERNAME = 7;   // profile name
inline constexpr DISPID DISPID_MAPISESSION_SIGNON = 8;
inline constexpr DISPID DISPID_MAPISESSION_SIGNOFF = 9;

// Message control members.
inline constexpr DISPID DISPID_MAPIMESSAGES_ATTACHMENTINDEX = 7;
inline constexpr DISPID DISPID_MAPIMESSAGES_ATTACHMENTPATH = 9;
inline constexpr DISPID DISPID_MAPIMESSAGES_ATTACHMENTPOSITION = 10;
inline constexpr DISPID DISPID_MAPIMESSAGES_ATTACHMENTTYPE = 11;
inline constexpr DISPID DISPID_MAPIMESSAGES_MSGNOTETEXT = 20;
inline constexpr DISPID DISPID_MAPIMESSAGES_SESSIONID = 31;
inline constexpr DISPID DISPID_MAPIMESSAGES_COMPOSE = 35;
inline constexpr DISPID DISPID_MAPIMESSAGES_SEND = 43;  // one argument: show the composer

// Run-time errors the controls raise (as SCODE 0x800A0000 + n through
// DISP_E_EXCEPTION).
inline constexpr LONG mapiUserAbort = 32001;
inline constexpr LONG mapiFailure = 32002;
inline constexpr LONG mapiLoginFailure = 32003;

// The installed-check key under HKEY_LOCAL_MACHINE and the profiles key
// under HKEY_CURRENT_USER; kept in step with the composer's presence each
// time a sign-on control is created.
inline constexpr const char* mapiInstalledKey = "Software\\Microsoft\\Windows Messaging Subsystem";
inline constexpr const char* mapiProfilesKey =
    "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";

}  // namespace win

#endif
