#pragma once
// Vertex formats declared by static initialisers: a source file registers the address of its
// format handle with the shader channels the format carries, and the formats are created once the
// graphics device exists. Registration happens on the start-up thread, before anything else runs.

#include <cstdint>

class VertexFormat;

struct StaticVertexFormatRecord
{
    VertexFormat** handle;
    uint32_t channelMask;
};

enum { kMaxStaticVertexFormats = 128 };

// Records one format. Like the runtime initialisation table, the list is fixed static storage:
// registration number kMaxStaticVertexFormats + 1 ends the process with exit code -1, since
// nothing can be logged this early.
void RegisterStaticVertexFormat(VertexFormat** handle, uint32_t channelMask);

int GetStaticVertexFormatCount();
// Records in registration order; index is checked against the count.
const StaticVertexFormatRecord* GetStaticVertexFormat(int index);
