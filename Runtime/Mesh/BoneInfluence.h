#pragma once
// The skin weights of one vertex: up to four bones with their weights, strongest first. Skinned
// meshes keep one record per vertex, parallel to the positions.

#include <cstdint>

struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence) == 32, "a skin record is four weights and four bone indices");
