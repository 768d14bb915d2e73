#pragma once
// The projectors' custom nodes of a fill (RenderNodeQueue.h, fill flag bit 0): the projectors by
// queue, which the render manager keeps and installs while it exists, and the producer of one
// projector's node, which the projector code installs. The queue lies below both.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Projector;
class RenderNodeQueue;
struct PageBlockWriter;

// One registered projector and the key of its material's render queue.
struct ProjectorEntry
{
    int32_t key;
    Projector* projector;
};

// The projectors a fill appends custom nodes for, sorted by key; null, or no query, for none.
typedef const dynamic_array<ProjectorEntry>* (*ProjectorListQuery)();
void SetProjectorListQuery(ProjectorListQuery query);

// The projector node producer of the effect renderers: writes at most one custom node at the index
// and says whether it did. Installed by the projector code (null: projectors add no node).
typedef bool (*ProjectorNodeProducer)(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                                      PageBlockWriter& scratch);
void SetProjectorNodeProducer(ProjectorNodeProducer producer);
