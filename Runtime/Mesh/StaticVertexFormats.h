#pragma once
// Vertex formats declared by static initialisers: fixed channel sets that subsystems draw their own
// geometry with (particles, sprites, GUI, flares). A source file registers the address of its
// layout handle with the channels the format carries; the engine's graphics initialisation binds
// every handle to the shared layout of those channels in the default formats, after which the
// handle's layout is used to fetch declarations. Registration happens on the start-up thread,
// before anything else runs.

#include <cstdint>

class VertexLayout;

struct StaticVertexFormatRecord
{
    VertexLayout** handle;
    uint32_t channelMask;
};

enum { kMaxStaticVertexFormats = 128 };

// Records one format and clears its handle. Like the runtime initialisation table, the list is
// fixed static storage: registration number kMaxStaticVertexFormats + 1 ends the process with exit
// code -1, since nothing can be logged this early.
void RegisterStaticVertexFormat(VertexLayout** handle, uint32_t channelMask);

// For every registered handle in order: the registry's layout of its mask, every channel in stream
// 0 in the default formats. Handles stay null while the registry does not exist.
void ResolveStaticVertexFormats();

int GetStaticVertexFormatCount();
// Records in registration order; index is checked against the count.
const StaticVertexFormatRecord* GetStaticVertexFormat(int index);
