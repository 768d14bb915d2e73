#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/Core/LogCore.h"

namespace
{
const char* const kCreatingClientFormat = "GfxDevice: creating device client; threaded=%i\n";

void DestroyClient(GfxDeviceClient* client)
{
    ZANTH_DELETE(client, kMemGfxDevice);
}

void AttachToOwner(GfxDeviceClient& client, GfxDeviceClient* owner)
{
    GfxDeviceWorker* worker = owner != nullptr ? owner->GetWorker() : nullptr;
    client.SetWorker(worker, false);
    if (worker != nullptr && worker->GetRealDevice() != nullptr)
        client.AttachRealDevice(worker->GetRealDevice());
    else
        client.SetStandInState(kGfxRendererNull, 1);
}
} // namespace

GfxDeviceClient* CreateJobGfxDeviceClient(GfxDeviceClient* owner)
{
    const uint32_t flags = kGfxCreateThreaded | kGfxCreateJobClient;
    ConsolePrintf(kCreatingClientFormat, 1);
    GfxDeviceClient* client = ZANTH_NEW(GfxDeviceClient, kMemGfxDevice)(flags, true);
    AttachToOwner(*client, owner);
    return client;
}

GfxDevice* CreateThreadedGfxDeviceClient(int deviceType, uint32_t flags)
{
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    const bool jobClient = (flags & kGfxCreateJobClient) != 0;
    ConsolePrintf(kCreatingClientFormat, threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? 1 : 2);

    GfxDeviceClient* client = ZANTH_NEW(GfxDeviceClient, kMemGfxDevice)(flags, threaded);
    if (jobClient)
    {
        AttachToOwner(*client, dynamic_cast<GfxDeviceClient*>(GetGfxDeviceForThreadOrMain()));
        return client;
    }

    GfxDeviceWorker* worker =
        ZANTH_NEW(GfxDeviceWorker, kMemGfxDevice)(GfxDeviceWorker::kDefaultNestedStreams, client->GetCurrentStream());
    client->SetWorker(worker, true);
    GfxDevice* real = worker->Startup(deviceType, threaded);
    if (real == nullptr)
    {
        SetGfxThreadingMode(0);
        DestroyClient(client);
        return nullptr;
    }
    client->AttachRealDevice(real);
    // The context goes to the creating thread once and back, so that both threads have made it
    // current before rendering starts.
    client->AcquireThreadOwnership();
    if (ThreadableGfxDevice* threadable = dynamic_cast<ThreadableGfxDevice*>(real))
        threadable->ActivateGraphicsContext(0);
    client->ReleaseThreadOwnership();
    return client;
}

void InstallGfxDeviceClientFactory()
{
    SetGfxDeviceClientFactory(&CreateThreadedGfxDeviceClient);
}
