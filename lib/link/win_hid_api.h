#pragma once
// The Windows calls the native HID backend makes: the system's headers on Windows. Elsewhere a
// stand-in with the same names may take their place (a test build names it), so the backend's
// own source runs on the build machine against the virtual writer.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: the device headers build on its types. mingw-w64's HID headers declare
// their functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>
#elif defined(TOLVAREX_WIN_API_STANDIN)
#include TOLVAREX_WIN_API_STANDIN
#else
#error "the native HID backend builds for Windows, or against a stand-in of its calls"
#endif
