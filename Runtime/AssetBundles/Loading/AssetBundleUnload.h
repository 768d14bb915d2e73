#pragma once
// The unload of a loaded asset bundle: it leaves the registry, its serialized files leave the
// persistent manager (optionally destroying the objects loaded from them), its archive is unmounted
// and released, and its backing folder is given back. Main thread.

class AssetBundle;

// Logs "Resource file has already been unloaded." when the bundle's archive is gone already. The
// bundle object itself is not destroyed here, even when it was loaded from one of its files; when
// the objects are destroyed it stops belonging to its file, so that a later load of the same file
// reads a bundle object of its own, while a bundle unloaded keeping its objects is taken up again.
void UnloadAssetBundle(AssetBundle* bundle, bool destroyLoadedObjects);

// A folder that held converted bundle data: a cache entry gives its lock back to the cache; a
// temporary folder is deleted with everything in it (a memory one also ends its use of the memory
// file system).
void ReleaseAssetBundleBackingFolder(const char* folder, bool isCacheEntry);
