#include "Runtime/Files/RootedFileSystemBackend.h"

#include "Runtime/Utilities/PathUtilities.h"

bool RootedFileSystemBackend::CanHandlePath(const char* path)
{
    return PathContainsRoot(path, GetRootView());
}

std::string RootedFileSystemBackend::ToAbsolutePath(const char* path)
{
    return JoinPath(GetRootView(), path != nullptr ? path : "");
}

bool RootedFileSystemBackend::IsAbsolutePath(const char* path)
{
    return PathStartsWithRoot(path, GetRootView());
}

void RootedFileSystemBackend::Attach(FileEntry& file)
{
    file.backend = this;
    file.io = this;
}

void RootedFileSystemBackend::Detach(FileEntry&)
{
}

bool RootedFileSystemBackend::GetParentDirectory(FileEntry& file, std::string& parent)
{
    parent = GetParentPath(file.path);
    return HasNode(parent.c_str());
}

const char* RootedFileSystemBackend::GetFileName(const char* path)
{
    return FileNameAfterLastSeparator(path);
}

bool RootedFileSystemBackend::Exists(FileEntry& file)
{
    return HasNode(file.path);
}
