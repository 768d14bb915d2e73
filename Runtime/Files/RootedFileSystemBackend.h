#pragma once
// The path part that the backends rooted at a fixed text share: the memory backend (its prefix,
// "mem:") and the archive handler (its mount root). A path is theirs when the root occurs in it,
// absolute when it begins with it and joined to it otherwise; entries attach to the backend
// itself; a path exists, and is a parent directory, when the backend holds a node for it.
//
// The same threads as the backend: HasNode takes the backend's own lock.

#include "Runtime/Files/FileSystemBackend.h"

#include <string>
#include <string_view>

class RootedFileSystemBackend : public FileSystemBackend
{
public:
    // The root occurs anywhere in the path.
    bool CanHandlePath(const char* path) override;
    // The root and the path joined, always.
    std::string ToAbsolutePath(const char* path) override;
    // The path begins with the root.
    bool IsAbsolutePath(const char* path) override;
    void Attach(FileEntry& file) override;
    void Detach(FileEntry& file) override;
    // The parent path; true when a node exists for it.
    bool GetParentDirectory(FileEntry& file, std::string& parent) override;
    const char* GetFileName(const char* path) override;
    // File or directory: a node exists for the path.
    bool Exists(FileEntry& file) override;

protected:
    // Without a trailing "/".
    virtual std::string_view GetRootView() const = 0;
    // Whether the backend holds a node (file or directory) for the path.
    virtual bool HasNode(const char* path) = 0;
};
