#pragma once
// NavMeshDataFileWriter: a navigation mesh asset (class 238) as the one object of a serialized file,
// for tests and fuzz seeds. The object's data is the streamed form NavMeshDataWriter lays out, in the
// file's byte order; the stored type tree is the caller's (the engine class's own, or an older layout)
// and gives the type's hash also where the file carries no trees. The description's tiles are stored
// as given: write them reversed for a big-endian file.

#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class TypeTree;

struct NavMeshDataFileOptions
{
    bool bigEndian = false;
    // Null: a type without a tree.
    const TypeTree* tree = nullptr;
    bool typeTrees = true;
    int64_t localID = 1;
    // Clear for an asset stored before its links list existed: the data ends after the height meshes.
    bool withLinks = true;
};

// The whole file into the array; false when it cannot be laid out.
bool WriteNavMeshDataFile(const NavMeshDataDescription& asset, const NavMeshDataFileOptions& options,
                          dynamic_array<uint8_t>& file);
// Through the file system; false when the file cannot be written.
bool WriteNavMeshDataFileToPath(const NavMeshDataDescription& asset, const NavMeshDataFileOptions& options,
                                const char* path);
