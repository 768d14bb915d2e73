#include "Runtime/TextRendering/OSFonts.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <vector>

const char* const kOSFontFolder = "/usr/share/fonts";

namespace os_fonts
{
// The families the font engine falls back to, in the order it tries them.
const char* const kFallbackFontNames[kFallbackFontNameCount] = {
    "Arial",          "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
    "Malgun Gothic",  "MS Gothic",        "Nirmala UI",     "FreeSans",             "Droid Sans",      "DejaVu Sans",
    "Liberation Sans", "WenQuanYi Micro Hei", "HYSong",     "NanumGothic",          "TakaoGothic",     "LastResort",
};
const char* const kFontFileExtensions[] = {"ttf", "ttc", "otf", "dfont"};
const char* const kCanonicalStyleNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
const char* const kStyleSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};

typedef dynamic_array<InlineString> NameList;

constinit NameList* g_FontDirectories = nullptr;
constinit NameList* g_FallbackNames = nullptr;
constinit OSFontTable* g_Table = nullptr;

NameList* NewNameList()
{
    return ZANTH_NEW(NameList, kMemFont)(kMemFont);
}

// The walk's callback keeps every readable directory in walk order: ftw reports a directory before
// what lies inside it.
int NoteDirectory(const char* path, const struct stat* info, int kind)
{
    (void)info;
    if (kind == FTW_D && g_FontDirectories != nullptr)
        g_FontDirectories->push_back(InlineString(path, kMemFont));
    return 0;
}

// The extension after the last "." of the last component, lowered in ASCII.
std::string LoweredExtension(const char* path)
{
    std::string extension(GetPathExtension(path, strlen(path)));
    for (char& c : extension)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool IsFontFileExtension(const std::string& extension)
{
    for (const char* known : kFontFileExtensions)
    {
        if (extension == known)
            return true;
    }
    return false;
}

// The full paths of a directory's entries, without descending, in ascending byte order.
void ListDirectoryEntriesSorted(const char* directory, std::vector<std::string>& paths)
{
    DIR* handle = opendir(directory);
    if (handle == nullptr)
        return;
    std::string prefix(directory);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    while (struct dirent* entry = readdir(handle))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        paths.push_back(prefix + entry->d_name);
    }
    closedir(handle);
    // std::string compares bytes as unsigned values.
    std::sort(paths.begin(), paths.end());
}
} // namespace os_fonts

using namespace os_fonts;

void AllocateFontNameLists()
{
    if (g_FontDirectories == nullptr)
        g_FontDirectories = NewNameList();
    if (g_FallbackNames == nullptr)
        g_FallbackNames = NewNameList();
}

void ReleaseFontNameLists()
{
    ZANTH_DELETE(g_FontDirectories, kMemFont);
    ZANTH_DELETE(g_FallbackNames, kMemFont);
    g_FontDirectories = nullptr;
    g_FallbackNames = nullptr;
}

const dynamic_array<InlineString>* GetFallbackFontNames()
{
    if (g_FallbackNames != nullptr && g_FallbackNames->empty())
    {
        for (const char* name : kFallbackFontNames)
            g_FallbackNames->push_back(InlineString(name, kMemFont));
    }
    return g_FallbackNames;
}

const dynamic_array<InlineString>* GetFontDirectories()
{
    return g_FontDirectories;
}

void FindOSFontFiles(dynamic_array<InlineString>& out)
{
    FindOSFontFilesUnder(kOSFontFolder, out);
}

void FindOSFontFilesUnder(const char* root, dynamic_array<InlineString>& out)
{
    out.clear();
    if (g_FontDirectories == nullptr)
        return;
    g_FontDirectories->clear();
    // The walk's own result says nothing the directory list does not.
    ftw(root, &NoteDirectory, kOSFontWalkDescriptors);
    std::vector<std::string> entries;
    for (const InlineString& directory : *g_FontDirectories)
    {
        entries.clear();
        ListDirectoryEntriesSorted(directory.c_str(), entries);
        // Any entry with a font's extension is taken, whether or not it is a regular file: opening it
        // decides.
        for (const std::string& entry : entries)
        {
            if (IsFontFileExtension(LoweredExtension(entry.c_str())))
                out.push_back(InlineString(entry.c_str(), entry.size(), kMemFont));
        }
    }
}

void BuildOSFontTable()
{
    BuildOSFontTableFrom(kOSFontFolder);
}

void BuildOSFontTableFrom(const char* root)
{
    if (g_FontDirectories == nullptr)
        return;
    ReleaseOSFontTable();
    g_Table = ZANTH_NEW(OSFontTable, kMemFont)();
    if (g_Table == nullptr)
        return;
    dynamic_array<InlineString> files(kMemFont);
    FindOSFontFilesUnder(root, files);
    for (const InlineString& file : files)
        RegisterFontFileFaces(file.c_str());
}

const OSFontTable* GetOSFontTable()
{
    if (g_Table == nullptr)
        BuildOSFontTable();
    return g_Table;
}

OSFontTable* GetOSFontTableForRegistration()
{
    return g_Table;
}

void ReleaseOSFontTable()
{
    ZANTH_DELETE(g_Table, kMemFont);
    g_Table = nullptr;
}

void GetOSFontNames(dynamic_array<InlineString>& names)
{
    const OSFontTable* table = GetOSFontTable();
    if (table == nullptr)
        return;
    for (const auto& entry : *table)
    {
        InlineString name(entry.first.name, kMemFont);
        name.append(kStyleSuffixes[entry.first.style & 3]);
        names.push_back(name);
    }
}

const char* GetCanonicalStyleName(uint32_t style)
{
    return kCanonicalStyleNames[style & 3];
}
