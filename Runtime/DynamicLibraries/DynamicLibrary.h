#pragma once
// Loading shared libraries by path. Every library that loads is kept in a cache keyed by its path
// text, so that asking for the same path again returns the same handle without opening it again.
// The cache is created on first use (or by the runtime initialisation) and freed by the runtime
// cleanup, which leaves the libraries loaded: they stay until unloaded here or until the process
// ends. Main thread only; nothing here takes a lock.

#include <string>

// The name followed by the platform's shared-library extension (".so").
std::string AppendSharedLibraryExtension(const char* name);

// The library's handle, or null when it cannot be loaded; a failure is not logged and not cached,
// so the next request tries again.
void* LoadDynamicLibrary(const char* path);
// The same, but only for a library that the process has loaded already; null otherwise.
void* FindLoadedDynamicLibrary(const char* path);

// A symbol's address, or null. A library that cannot be loaded gives null silently; a missing
// symbol is logged as an error with the loader's explanation.
void* LookupSymbol(const char* path, const char* symbolName);
void* LookupSymbolInLibrary(void* library, const char* symbolName);

// Looks up pairs of a symbol name (const char*) and an address slot (void**), ended by a null
// name: LoadSymbols(path, "first", &first, "second", &second, (const char*)nullptr). Each slot
// receives its address in order; at the first missing symbol that slot receives null, the rest
// are left untouched and the answer is false.
bool LoadSymbols(const char* path, ...);

// Closes the library loaded under this path and forgets it; an unknown path does nothing.
void UnloadDynamicLibrary(const char* path);
// Closes the first cached library with this handle (in path order) and forgets it; a handle that
// is not cached is left alone.
void UnloadDynamicLibraryByHandle(void* library);
