#include "Runtime/Networking/Transport/TransportLibrary.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Networking/Transport/TransportLogging.h"
#include "Runtime/Networking/Transport/TransportMessages.h"
#include "Runtime/Networking/Transport/TransportUtilities.h"
#include "Runtime/Networking/Transport/TransportWorker.h"

namespace
{
GlobalConfig ConfigOrDefaults(const GlobalConfig* config)
{
    return config != nullptr ? *config : GlobalConfig();
}
} // namespace

uint8_t EffectiveReactorModel(const GlobalConfig& config)
{
    return config.m_ReactorModel > kPollReactor ? static_cast<uint8_t>(kSelectReactor) : config.m_ReactorModel;
}

TransportLibrary::TransportLibrary(const GlobalConfig* config)
    : m_Config(ConfigOrDefaults(config))
    , m_Buses(m_Config)
    , m_Worker(nullptr)
    , m_IncomingMessageAmount(0)
    , m_OutgoingMessageAmount(0)
    , m_Started(false)
{
    m_Started = true;
    m_Worker = ZANTH_NEW(TransportWorker, kMemZnet)(this);
    if (m_Worker != nullptr && EffectiveReactorModel(m_Config) != kPollReactor)
        m_Worker->StartThread();
}

TransportLibrary::~TransportLibrary()
{
    if (m_Worker != nullptr)
    {
        if (EffectiveReactorModel(m_Config) != kPollReactor)
            m_Worker->Stop();
        ZANTH_DELETE(m_Worker, kMemZnet);
        m_Worker = nullptr;
    }
    m_Started = false;
}

uint32_t TransportLibrary::GetNetIOTimeuS() const
{
    return m_Worker != nullptr ? static_cast<uint32_t>(m_Worker->GetStepTime() * 1000.0) : 0;
}

uint32_t TransportLibrary::GetNetworkTimestamp() const
{
    return GetTimeMs();
}

void TransportLibrary::PollReactorStep()
{
    if (EffectiveReactorModel(m_Config) != kPollReactor)
        LogTransportError("%s", TransportMessages::kPollReactorOnly);
    if (m_Worker == nullptr || m_Worker->IsThreadRunning())
        return;
    m_Worker->Step();
}
