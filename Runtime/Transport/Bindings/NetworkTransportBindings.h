#pragma once
// The script side of the ZNET transport: area 81's natives (NetworkTransportBindings.cpp) and the
// generated install that hands them to the scripting bridge.

#include <cstdint>

// The delays and loss of a ConnectionSimulatorConfig, stored as the script gave them.
struct ConnectionSimulatorRecord
{
    int32_t m_OutMinDelay;
    int32_t m_OutAvgDelay;
    int32_t m_InMinDelay;
    int32_t m_InAvgDelay;
    float m_PacketLossPercentage;
};

// Generated from Bindings/NetworkTransport.bindings.
void InstallZNETTransportScriptingBindings();

// Test seam: the process-wide scene id counter back at its first value (1), so that a test of the
// ids scripts draw starts where a process starts.
void ResetSceneIdCounterForTests();
