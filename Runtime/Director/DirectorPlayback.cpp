#include "Runtime/Director/DirectorPlayback.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Director/DirectorMessages.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
void PrepareVisitedPlayable(void* userData, Playable* node, Playable*, void*, int32_t, int32_t)
{
    node->PrepareFrame(*static_cast<const FrameInfo*>(userData));
}

void ProcessVisitedPlayable(void* userData, Playable* node, Playable*, void* owner, int32_t port, int32_t)
{
    node->ProcessFrame(port, *static_cast<const FrameInfo*>(userData), owner);
}

void LogPlaybackError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
} // namespace

void DirectorPlayback::Bind(Playable* root, DirectorPlayer* owner, int32_t outputPort, ScriptingObjectPtr playerData)
{
    if (root == nullptr)
    {
        LogPlaybackError(DirectorMessages::kBindNullPlayable);
        return;
    }
    if (owner == nullptr)
    {
        LogPlaybackError(DirectorMessages::kBindNullPlayer);
        return;
    }
    owners.push_back(owner);
    outputPorts.push_back(outputPort < 0 ? int32_t(root->GetConnections().outputs.size()) - 1 : outputPort);
    roots.push_back(root);
    frameInfo.frameId = 0;
    if (playerData != nullptr)
    {
        ScriptingGCHandleFree(playerDataHandle);
        playerDataHandle = ScriptingGCHandleNew(playerData);
    }
    PlayableTraversalContext context{PrepareVisitedPlayable, true, 0, true};
    VisitWeightedInputs(context, &frameInfo, root, 1.0f, nullptr);
    frameInfo.allOnWorker = context.allOnWorker ? 1 : 0;
    signatures.push_back(context.signature);
}

void DirectorPlayback::Start()
{
    if (registered)
        return;
    frameInfo.playerData = ScriptingGCHandleGetTarget(playerDataHandle);
    DirectorScheduler* scheduler = GetDirectorScheduler();
    if (timeUpdateMode != kDirectorTimeUpdateManual && scheduler != nullptr)
        scheduler->RequestRegister(this);
    registered = true;
}

void DirectorPlayback::Destroy()
{
    destroyed = true;
    ScriptingGCHandleFree(playerDataHandle);
    playerDataHandle = kScriptingGCHandleNone;
    frameInfo.playerData = nullptr;
    DirectorScheduler* scheduler = GetDirectorScheduler();
    if (registered && scheduler != nullptr)
    {
        // The scheduler's lists may still name this playback, in a stage that is running now.
        scheduler->RequestUnregister(this);
        registered = false;
        return;
    }
    FreeDirectorPlayback(this);
}

void DirectorPlayback::SetTimeUpdateMode(int32_t mode)
{
    DirectorScheduler* scheduler = GetDirectorScheduler();
    if (mode == kDirectorTimeUpdateManual && scheduler != nullptr)
        scheduler->Unregister(this);
    timeUpdateMode = mode;
}

void DirectorPlayback::Advance(float deltaTime, float timeScale)
{
    frameInfo.flags = 0;
    frameInfo.lastTime = frameInfo.time;
    frameInfo.frameId += 1;
    frameInfo.timeScale = timeScale;
    frameInfo.time = frameInfo.time + double(deltaTime);
}

void DirectorPlayback::SetUpdateStage(int32_t stage)
{
    if (!registered)
        updateStage = stage;
}

uint64_t DirectorPlayback::ComputeSignature(Playable* root)
{
    PlayableTraversalContext context{PrepareVisitedPlayable, true, 0, true};
    VisitWeightedInputs(context, &frameInfo, root, 1.0f, nullptr);
    return context.signature;
}

DirectorPlayback* CreateDirectorPlayback()
{
    return ZANTH_NEW(DirectorPlayback, kMemDirector)();
}

void FreeDirectorPlayback(DirectorPlayback* playback)
{
    if (playback == nullptr)
        return;
    if (playback->playerDataHandle != kScriptingGCHandleNone)
        ScriptingGCHandleFree(playback->playerDataHandle);
    ZANTH_DELETE(playback, kMemDirector);
}

void DirectorProcessCallback(const DirectorProcessEntry* entries, size_t count)
{
    for (size_t index = 0; index < count; ++index)
    {
        const DirectorProcessEntry& entry = entries[index];
        PlayableTraversalContext context{ProcessVisitedPlayable, true, 0, false};
        VisitWeightedInputs(context, &entry.playback->frameInfo, entry.root, 1.0f, nullptr, entry.owner,
                            entry.outputPort);
    }
}
