#pragma once
// Pure text operations on paths: joining, extensions, parent and last component, components,
// normalising "." and "..", stripping the roots of drive-letter and network path forms, re-rooting,
// and testing or repairing single file names. Nothing here touches the file system, allocates
// through anything but the returned strings, or reports: degenerate input gives a degenerate result.
// Any thread.
//
// The engine's separator is "/". Backslashes are turned into "/" only by the operations that accept
// foreign input (ConvertSeparatorsToSlash, RebasePath, NormalizePath, StripPathRoot); elsewhere they
// are ordinary bytes. Case is never folded, except by PathHasComponent.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// a + "/" + b with exactly one separator added at the seam; only one byte is dropped when both
// sides carry one, so 'a/' and '//b' give 'a//b'. An empty side gives the other side.
std::string JoinPath(std::string_view a, std::string_view b);

// The path when the extension is empty, else path + "." + extension.
std::string AddPathExtension(std::string_view path, std::string_view extension);
// The text after the last "." of the last component ('.bashrc' gives 'bashrc'); empty when there is
// none or the path ends in "/" or ".".
std::string GetPathExtension(std::string_view path);
// Pointer form: points into the text, or at an empty text.
const char* GetPathExtension(const char* text, size_t length);
// The path up to (not including) the last "." of the last component; the whole path without one.
std::string StripPathExtension(std::string_view path);

// Parent of the last component, ignoring trailing and doubled separators: 'a/b/c/' gives 'a/b',
// '/a' gives '/', 'a' and '/' give ''.
std::string GetParentPath(std::string_view path);
// The same with the separator set of both kinds of separator; both are "/" on this platform.
std::string GetParentPathAnySeparator(std::string_view path);

// Text after the last "/"; the whole path without one; empty when the path ends in "/".
std::string GetPathLastComponent(std::string_view path);
// Pointer form: just after the last "/" within the length, or the text itself.
const char* GetPathLastComponent(const char* text, size_t length);
// Text after the first "/"; empty when there is none.
std::string GetPathAfterFirstComponent(std::string_view path);
// Drops the first byte of a path that starts with exactly one "/" and has more bytes after it;
// '/' and '//x' stay as they are.
std::string StripLeadingSlash(std::string_view path);
// False for an empty path or when any component begins with ".".
bool HasNoHiddenComponent(std::string_view path);

// Turns every backslash of a NUL-terminated text into "/" in place; returns the terminating NUL.
char* ConvertSeparatorsToSlash(char* text);
// Called before a path is handed to the platform; "/" is native here, so nothing changes.
void ConvertToPlatformPath(std::string& path);

// Steps over a prefix (at the start only, or at its first occurrence anywhere) and the "/" bytes that
// follow it. Without a match the text is returned unchanged (from its start).
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool prefixAtStart);

// The non-empty components between "/".
std::vector<std::string> SplitPath(const char* text, size_t length);
// True when one "/"-separated component equals the name, both folded to ASCII lower case.
bool PathHasComponent(std::string_view path, std::string_view name);

// JoinPath of the new root and the path without as many leading bytes as the old root has. The path
// is not tested to begin with the old root. Backslashes in all three become "/".
std::string RebasePath(std::string_view path, std::string_view oldRoot, std::string_view newRoot);

// Collapses doubled separators and removes "." and "component/.." pairs. A leading ".." is kept, or
// dropped together with the leading "/" when `relative` is set. A trailing "/" is kept.
std::string NormalizePath(std::string_view path, bool relative);
// Removes the root of a drive-letter or network form: 'C:\dir\file' gives '/dir/file',
// '//server/share/dir' and '//?/UNC/server/share/dir' give '/dir'.
std::string StripPathRoot(std::string_view path);

enum FileNameCheck
{
    kFileNameValid = 0,
    kFileNameInvalid = 1,
    kFileNameRepairable = 2,
};

// The 9 bytes that may not appear in a file name, NUL-terminated: / ? < > \ : * | and the double quote.
const char* GetInvalidFileNameChars();
bool IsValidFileNameChar(char c);
// kFileNameInvalid for separators, reserved device names ('con.txt', lower case only) and a trailing
// "." or space; kFileNameRepairable for a leading space or an invalid byte; the empty name is valid.
int CheckFileName(std::string_view name);
bool IsValidFileName(std::string_view name);
// Leading spaces removed, a trailing "." or space and every invalid byte replaced by "_"; the empty
// string when the result still is not valid (a reserved device name).
std::string MakeValidFileName(std::string_view name);
