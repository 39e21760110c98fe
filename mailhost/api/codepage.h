// The process's 8-bit code page, as the platform answers it (GetACP): the code page in which
// the host hands 8-bit programs their text (PT_STRING8, 8-bit bodies, RTF). The mail host
// chooses it at start (Host::create: the profile's setting, else the user's locale); an
// add-in takes it from here when it connects.
//
// One value per process: add-ins bind to the host program's copy (the programs that load
// add-ins export the api's services). An atomic; any thread.
#pragma once

namespace mailhost {

// 1252 until the host chose one.
unsigned int GetACP();
// The host's choice (one of 874, 1250..1258).
void SetACP(unsigned int codePage);

}  // namespace mailhost
