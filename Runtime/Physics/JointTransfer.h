#pragma once
// The stored fields every 3D joint shares, for the transfer of each concrete joint: the connected
// body first, the anchors and axis of the anchored joints, the break limits and switches last.

#include "Runtime/Physics/Joint.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

template<class TransferFunction>
void Joint::TransferConnectedBody(TransferFunction& transfer)
{
    RigidbodyReference body = {m_ConnectedBody};
    transfer.Transfer(body, "m_ConnectedBody");
    if constexpr (TransferFunction::kIsReading)
        m_ConnectedBody = body.instanceID;
}

template<class TransferFunction>
void Joint::TransferAnchors(TransferFunction& transfer)
{
    transfer.Transfer(m_Anchor, "m_Anchor", kMetaFlagVectorValue);
    transfer.Transfer(m_Axis, "m_Axis", kMetaFlagVectorValue);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMetaFlagVectorValue);
}

template<class TransferFunction>
void Joint::TransferLimits(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}
