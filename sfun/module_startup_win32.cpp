// The module's start-up on Windows: the DLL entry point the loader calls
// (through the C runtime's DllMainCRTStartup) when a process loads or frees
// the module and when threads start and end.
#include <windows.h>

// The block keeps nothing per thread, so the loader need not call in for
// every thread the host starts or ends: those calls are turned off once the
// process has attached. The C runtime is a DLL of its own (msvcrt.dll), so
// no statically linked runtime here needs them either.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
