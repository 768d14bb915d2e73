#include "Runtime/Navigation/Data/AgentBakeSettings.h"

#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <cstring>

namespace
{
// 1/6 as the bake stores it.
constexpr uint32_t kAgentBakeDefaultCellSizeBits = 0x3E2AAAABu;
} // namespace

AgentBakeSettings::AgentBakeSettings()
{
    memset(static_cast<void*>(this), 0, sizeof(*this));
    agentRadius = 0.5f;
    agentHeight = 2.0f;
    agentSlope = 45.0f;
    agentClimb = 0.4f;
    minRegionArea = 2.0f;
    memcpy(&cellSize, &kAgentBakeDefaultCellSizeBits, sizeof(cellSize));
}

template<class TransferFunction>
void AgentBakeSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(agentTypeID, "agentTypeID");
    transfer.Transfer(agentRadius, "agentRadius");
    transfer.Transfer(agentHeight, "agentHeight");
    transfer.Transfer(agentSlope, "agentSlope");
    transfer.Transfer(agentClimb, "agentClimb");
    transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
    transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
    transfer.Transfer(minRegionArea, "minRegionArea");
    transfer.Transfer(manualCellSize, "manualCellSize");
    transfer.Align();
    transfer.Transfer(cellSize, "cellSize");
    transfer.Transfer(accuratePlacement, "accuratePlacement");
    transfer.Align();
}

ZANTH_INSTANTIATE_TRANSFER(AgentBakeSettings);

void AgentBakeSettings::SerializeWrite(StreamedBinaryWriter& transfer)
{
    Transfer(transfer);
}

void AgentBakeSettings::SerializeRead(StreamedBinaryReader& transfer)
{
    Transfer(transfer);
}

void AgentBakeSettings::SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer)
{
    Transfer(transfer);
}

void AgentBakeSettings::SerializeRemap(PPtrRemapper& transfer)
{
    (void)transfer;
}

void AgentBakeSettings::GenerateTypeTree(TypeTreeGenerator& transfer)
{
    transfer.Transfer(*this, "Base");
}

void AgentBakeSettings::SerializeCheckedRead(SafeBinaryReader& transfer)
{
    SafeReadRootFields(transfer, *this, GetTypeName());
}
