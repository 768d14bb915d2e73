#pragma once
// The agent and voxel settings a navigation bake was made with: a stored record of 44 bytes
// (version 2) that tools keep beside their navigation data. No runtime class holds it; it reads
// and writes through every transfer kind so that stored settings survive a load and a save.

#include <cstdint>

class PPtrRemapper;
class SafeBinaryReader;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;
class StreamedBinaryWriter;
class TypeTreeGenerator;

struct AgentBakeSettings
{
    // Every byte zero first (the padding after each bool included), then the defaults.
    AgentBakeSettings();

    static const char* GetTypeName() { return "AgentBakeSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SerializeWrite(StreamedBinaryWriter& transfer);
    void SerializeRead(StreamedBinaryReader& transfer);
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer);
    // The record holds no object reference.
    void SerializeRemap(PPtrRemapper& transfer);
    void GenerateTypeTree(TypeTreeGenerator& transfer);
    void SerializeCheckedRead(SafeBinaryReader& transfer);

    int32_t agentTypeID;
    float agentRadius;
    float agentHeight;
    float agentSlope;
    float agentClimb;
    float ledgeDropHeight;
    float maxJumpAcrossDistance;
    float minRegionArea;
    bool manualCellSize;
    float cellSize;
    bool accuratePlacement;
};
