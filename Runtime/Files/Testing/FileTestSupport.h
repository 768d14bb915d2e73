#pragma once
// Test support for the file tests only: a temporary folder that removes itself, a fixture that makes
// the global file system, small helpers that reach the disk without the code under test, and
// `FaultInjectingFileSystem`, an in-memory backend whose failures the tests choose.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace filetest
{
inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// A fresh folder below /tmp, removed with everything in it (links are removed, not followed).
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/zanth-files-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~TemporaryFolder()
    {
        if (!m_Path.empty())
            nftw(m_Path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline bool WriteFileForTest(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

inline std::string ReadFileForTest(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

inline bool IsDirectoryForTest(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline bool ExistsForTest(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Bytes whose value depends on their position, so that a shifted or partial copy shows.
inline std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The global file system for the length of one test, with a temporary folder.
class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        ASSERT_FALSE(m_Folder.Path().empty());
    }
    void TearDown() override { DestroyFileSystem(); }

    TemporaryFolder m_Folder;
};

// A backend that keeps files and folders in two maps under its own prefix. Every failure is one the
// test asks for; every call the tests count is counted.
class FaultInjectingFileSystem : public FileSystemBackend
{
public:
    explicit FaultInjectingFileSystem(const char* prefix) : m_Prefix(prefix) { directories.insert(Root()); }

    std::string Root() const
    {
        std::string root(m_Prefix);
        if (root.size() > 1 && root.back() == '/')
            root.pop_back();
        return root;
    }

    // Contents.
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::map<std::string, uint32_t> flags;

    // Faults.
    // Writes stop once this many bytes have gone to one open file (-1: never); the write that
    // crosses the limit writes up to it and fails.
    int64_t writeLimit = -1;
    std::set<std::string> failDelete;
    // Removed when a delete fails, as by a delete that gave up half way.
    std::set<std::string> eraseWhenDeleteFails;
    std::set<std::string> failMoveFrom;
    std::set<std::string> failOpen;
    bool moveSupported = true;
    bool failClose = false;
    // Added to every size this backend reports, as for a file that shrank after its size was taken.
    uint64_t extraReportedSize = 0;

    // Counts.
    int openCalls = 0;
    int readCalls = 0;
    std::vector<std::string> moves;
    std::vector<std::string> openedForWriting;

    bool Open(FileEntry& file, FileOpenMode mode, uint32_t) override
    {
        ++openCalls;
        file.backend = this;
        file.io = this;
        std::string path(file.path);
        if (failOpen.count(path) != 0 || directories.count(path) != 0 ||
            (mode == kFileOpenRead && files.count(path) == 0))
        {
            file.error = files.count(path) == 0 ? kFileSystemErrorNotFound : kFileSystemErrorFailed;
            return false;
        }
        if (mode != kFileOpenRead)
            openedForWriting.push_back(path);
        if (mode == kFileOpenWrite || files.count(path) == 0)
            files[path].clear();
        OpenFile* open = new OpenFile{path, mode == kFileOpenAppend ? files[path].size() : 0, 0};
        file.handle = open;
        file.error = kFileSystemErrorNone;
        return true;
    }
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        OpenFile* open = OpenOf(file);
        if (open == nullptr)
            return false;
        open->position = position;
        return Read(file, length, buffer, bytesRead);
    }
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override
    {
        ++readCalls;
        OpenFile* open = OpenOf(file);
        *bytesRead = 0;
        if (open == nullptr)
            return false;
        const std::string& bytes = files[open->path];
        uint64_t available = open->position < bytes.size() ? bytes.size() - open->position : 0;
        uint64_t count = length < available ? length : available;
        memcpy(buffer, bytes.data() + open->position, count);
        open->position += count;
        *bytesRead = count;
        return true;
    }
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override
    {
        OpenFile* open = OpenOf(file);
        if (open == nullptr)
            return false;
        open->position = position;
        return Write(file, length, data, bytesWritten);
    }
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override
    {
        OpenFile* open = OpenOf(file);
        *bytesWritten = 0;
        if (open == nullptr)
            return false;
        uint64_t allowed = length;
        bool fails = false;
        if (writeLimit >= 0 && open->written + length > uint64_t(writeLimit))
        {
            allowed = uint64_t(writeLimit) - open->written;
            fails = true;
        }
        std::string& bytes = files[open->path];
        if (bytes.size() < open->position + allowed)
            bytes.resize(open->position + allowed);
        memcpy(&bytes[open->position], data, allowed);
        open->position += allowed;
        open->written += allowed;
        *bytesWritten = allowed;
        if (fails)
            file.error = kFileSystemErrorFailed;
        return !fails;
    }
    bool Close(FileEntry& file) override
    {
        OpenFile* open = OpenOf(file);
        if (open == nullptr)
            return true;
        delete open;
        file.handle = nullptr;
        return !failClose;
    }
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override
    {
        OpenFile* open = OpenOf(file);
        if (open == nullptr)
            return false;
        int64_t base = origin == kFileSeekCurrent ? int64_t(open->position)
                       : origin == kFileSeekEnd   ? int64_t(files[open->path].size())
                                                  : 0;
        if (base + offset < 0)
            return false;
        open->position = uint64_t(base + offset);
        return true;
    }
    uint64_t Position(FileEntry& file) override
    {
        OpenFile* open = OpenOf(file);
        return open != nullptr ? open->position : 0;
    }
    bool SetSize(FileEntry& file, uint64_t size) override
    {
        auto found = files.find(file.path);
        if (found == files.end())
            return false;
        found->second.resize(size);
        return true;
    }
    uint64_t Size(FileEntry& file) override
    {
        auto found = files.find(file.path);
        return found != files.end() ? found->second.size() + extraReportedSize : 0;
    }

    bool CanHandlePath(const char* path) override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    std::string ToAbsolutePath(const char* path) override { return path; }
    bool IsAbsolutePath(const char* path) override { return CanHandlePath(path); }
    void Attach(FileEntry& file) override
    {
        file.backend = this;
        file.io = this;
    }
    void Detach(FileEntry&) override {}
    const char* GetName() override { return "FaultInjecting"; }
    bool IsDirectory(FileEntry& file) override { return directories.count(file.path) != 0; }
    bool SetFlags(FileEntry& file, uint32_t mask, uint32_t value) override
    {
        uint32_t& bits = flags[file.path];
        bits = (bits & ~mask) | value;
        return true;
    }
    bool CreateDirectory(FileEntry& file) override
    {
        if (Exists(file))
            return false;
        directories.insert(file.path);
        return true;
    }
    bool Delete(FileEntry& file, bool recursive) override
    {
        std::string path(file.path);
        if (failDelete.count(path) != 0)
        {
            for (const std::string& erased : eraseWhenDeleteFails)
                files.erase(erased);
            return false;
        }
        if (files.erase(path) != 0)
            return true;
        if (directories.count(path) == 0)
            return false;
        if (HasChildren(path) && !recursive)
            return false;
        std::string inside = path + "/";
        for (auto it = files.begin(); it != files.end();)
            it = it->first.compare(0, inside.size(), inside) == 0 ? files.erase(it) : std::next(it);
        for (auto it = directories.begin(); it != directories.end();)
            it = it->compare(0, inside.size(), inside) == 0 ? directories.erase(it) : std::next(it);
        directories.erase(path);
        return true;
    }
    bool Move(FileEntry& file, FileEntry& destination) override
    {
        if (!moveSupported)
            return FileSystemBackend::Move(file, destination);
        std::string from(file.path);
        std::string to(destination.path);
        if (failMoveFrom.count(from) != 0 || !Exists(file) || Exists(destination))
        {
            file.error = kFileSystemErrorFailed;
            return false;
        }
        moves.push_back(from + " -> " + to);
        RenameTree(from, to);
        return true;
    }
    bool Enumerate(FileEntry& file, FileInfoList& list, bool, uint32_t) override
    {
        std::string path(file.path);
        if (directories.count(path) == 0)
            return false;
        for (const auto& item : files)
            AddIfChild(list, path, item.first, false);
        for (const std::string& item : directories)
            AddIfChild(list, path, item, true);
        return true;
    }
    bool Exists(FileEntry& file) override { return files.count(file.path) != 0 || directories.count(file.path) != 0; }

private:
    struct OpenFile
    {
        std::string path;
        uint64_t position;
        uint64_t written;
    };

    static OpenFile* OpenOf(FileEntry& file) { return static_cast<OpenFile*>(file.handle); }

    bool HasChildren(const std::string& path) const
    {
        std::string inside = path + "/";
        for (const auto& item : files)
            if (item.first.compare(0, inside.size(), inside) == 0)
                return true;
        for (const std::string& item : directories)
            if (item.compare(0, inside.size(), inside) == 0)
                return true;
        return false;
    }

    static void AddIfChild(FileInfoList& list, const std::string& parent, const std::string& item, bool isDirectory)
    {
        std::string inside = parent + "/";
        if (item.size() <= inside.size() || item.compare(0, inside.size(), inside) != 0 ||
            item.find('/', inside.size()) != std::string::npos)
            return;
        FileInfo info{};
        snprintf(info.path, sizeof(info.path), "%s", item.c_str());
        info.isDirectory = isDirectory;
        list.push_back(info);
    }

    void RenameTree(const std::string& from, const std::string& to)
    {
        std::map<std::string, std::string> movedFiles;
        std::set<std::string> movedDirectories;
        std::string inside = from + "/";
        for (auto it = files.begin(); it != files.end();)
        {
            if (it->first == from || it->first.compare(0, inside.size(), inside) == 0)
            {
                movedFiles[to + it->first.substr(from.size())] = it->second;
                it = files.erase(it);
            }
            else
                ++it;
        }
        for (auto it = directories.begin(); it != directories.end();)
        {
            if (*it == from || it->compare(0, inside.size(), inside) == 0)
            {
                movedDirectories.insert(to + it->substr(from.size()));
                it = directories.erase(it);
            }
            else
                ++it;
        }
        files.insert(movedFiles.begin(), movedFiles.end());
        directories.insert(movedDirectories.begin(), movedDirectories.end());
    }

    std::string m_Prefix;
};
} // namespace filetest
