// Bundles of the platform layer: a plug-in's folder (or single file), its
// loadable executable, the functions it exports and the values of its
// information property list.
//
// Layout of a directory bundle NAME.EXT:
//   NAME.EXT/Contents/Info.plist               optional, XML or binary
//   NAME.EXT/Contents/<machine>-linux/EXE.so   the executable
// where <machine> is the machine name as uname reports it and EXE is the
// list's CFBundleExecutable, else NAME (the folder name without its last
// extension). A path that names a regular file is a single-file bundle: the
// file is its executable and it has no information property list.
//
// A bundle is a CFTypeRef: it starts with one reference owned by the caller
// of CFBundleCreate, and CFRelease frees it, unloading the executable first
// if it is still loaded. Executables are loaded with dlopen (RTLD_NOW |
// RTLD_LOCAL), so every symbol resolves at load and none leaks into others.
// A single bundle is used by one thread at a time.
#pragma once

#include "platform/CFBase.h"
#include "platform/CFString.h"
#include "platform/CFURL.h"

extern "C" {

typedef struct CFBundleObject* CFBundleRef;

// Key of the bundle's display name in the information property list.
extern const CFStringRef kCFBundleNameKey;
// Key of the executable's name (EXE in the layout above).
extern const CFStringRef kCFBundleExecutableKey;

// Makes a bundle for the folder or file at `bundleURL` and reads its
// information property list; nothing is loaded yet.
// Callers: the legacy loader and the component module loader.
// Ownership: the caller owns the one reference; `bundleURL` stays the
// caller's.
// Failure: null when the URL is null or its path names neither a folder
// nor a regular file (symbolic links are followed). A folder without an
// executable, or with a missing or unreadable Info.plist, is still a bundle.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

// Loads the bundle's executable so its exported functions can be looked up
// and called; true at once when it is already loaded. The executable's own
// initialisers run during this call.
// Callers: the legacy loader and the component module loader.
// Failure: false when `bundle` is null or the executable is missing, is not
// a regular file, is not a shared object this machine can load, or needs a
// symbol or library that cannot be found.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);

// Why the last CFBundleLoadExecutable of `bundle` failed, as one line: the
// loader's own message when the executable is there but cannot be loaded
// (it names a library the executable needs that cannot be found, or a
// symbol that none provides), else which executable was looked for.
// Callers: the legacy loader and the component module loader, to say why a
// plug-in failed.
// Ownership: the bundle's; valid until the next load of the bundle or its
// release.
// Failure: empty text (never null) when `bundle` is null or no load of it
// has failed.
const char* CFBundleGetLoadErrorText(CFBundleRef bundle);

// Unloads the executable if it is loaded (its finalisers run during this
// call); does nothing otherwise or for a null bundle. Addresses from
// CFBundleGetFunctionPointerForName are invalid afterwards.
// Callers: the legacy loader when it ends.
void CFBundleUnloadExecutable(CFBundleRef bundle);

// The value of the top-level key `key` of the information property list, or
// null when the bundle has no list, the key is absent, or its value is not a
// string. Values are strings (cast the answer to CFStringRef).
// Callers: the legacy loader (kCFBundleNameKey).
// Ownership: the bundle owns the value; it stays valid while the bundle
// lives and the caller must not release it.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// The address of the function that the loaded executable (or a library it
// depends on) exports under exactly the name `functionName`.
// Callers: the legacy loader and the component module loader.
// Failure: null when an argument is null, the executable is not loaded, or
// no such symbol is exported.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// The loader's handle of the bundle's executable (what dlopen answered), for
// module entries that take it as their argument.
// Callers: the component module loader ("ModuleEntry").
// Ownership: the bundle's; valid until the executable is unloaded. The
// caller must not close it.
// Failure: null when `bundle` is null or its executable is not loaded.
void* CFBundleGetExecutableHandle(CFBundleRef bundle);

}  // extern "C"
