#pragma once
// The module's visibility record around the kit's output: the visible-object list over its index
// buffer, the visible-cluster list and the occlusion buffer. Only the module and its tests see it.

#include "Platform/Occlusion/OcclusionKit.h"

struct OcclusionVisibility
{
    OcclusionKit::IndexList objects;
    OcclusionKit::IndexList clusters;
    OcclusionKit::Visibility kit;
};
