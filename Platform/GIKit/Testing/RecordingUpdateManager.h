#pragma once
// Test support for the GI runtime's tests: the kit's update manager that also records every call
// the host makes, in order, and then does the kit's own work. Tests count and order the calls.

#include "Platform/GIKit/GIKit.h"

#include <string>
#include <vector>

namespace GIKit
{
class RecordingUpdateManager : public MultithreadCpuUpdateManager
{
public:
    explicit RecordingUpdateManager(const UpdateManagerProperties& properties) : MultithreadCpuUpdateManager(properties, nullptr) {}

    // The call names, in call order ("Update", "AddLight", ...).
    std::vector<std::string> calls;
    // The last environment cube the host sent, as it was at the call.
    std::vector<float> environment;
    int32_t environmentFaceSize = 0;
    // Set by a test to answer busy, as a threaded worker does while a queued pass runs.
    bool busy = false;
    int Count(const char* name) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == name ? 1 : 0;
        return n;
    }

    // Allocated with the global new: release with delete through Release.
    void Release() override { delete this; }
    void ResetQueuedAndRecordedWork() override { Record("ResetQueuedAndRecordedWork"); BaseUpdateManager::ResetQueuedAndRecordedWork(); }
    void Update() override { Record("Update"); BaseUpdateManager::Update(); }
    bool IsBusy() const override { return busy || MultithreadCpuUpdateManager::IsBusy(); }
    void FlushCommands() override { Record("FlushCommands"); BaseUpdateManager::FlushCommands(); }
    void ShutdownWorker() override { Record("ShutdownWorker"); BaseUpdateManager::ShutdownWorker(); }
    SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures, int flags) override
    {
        Record("AllocateSystemSolutionSpace");
        return BaseUpdateManager::AllocateSystemSolutionSpace(core, textures, flags);
    }
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const void* visibility, int flags) override
    {
        Record("AllocateSystem");
        return BaseUpdateManager::AllocateSystem(workspace, visibility, flags);
    }
    RadProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int flags, int32_t count, int32_t coefficients, float* output) override
    {
        Record("AllocateProbeSet");
        return BaseUpdateManager::AllocateProbeSet(core, flags, count, coefficients, output);
    }
    void SetWorkerProperties(const UpdateManagerWorkerProperties& p) override { Record("SetWorkerProperties"); BaseUpdateManager::SetWorkerProperties(p); }
    bool AddSystem(CpuSystem* s) override { Record("AddSystem"); return BaseUpdateManager::AddSystem(s); }
    bool AddProbeSet(RadProbeSet* p) override { Record("AddProbeSet"); return BaseUpdateManager::AddProbeSet(p); }
    bool AddLight(const LightRecord& l) override { Record("AddLight"); return BaseUpdateManager::AddLight(l); }
    void RemoveSystem(GeoGuid g) override { Record("RemoveSystem"); BaseUpdateManager::RemoveSystem(g); }
    void RemoveProbeSet(GeoGuid g) override { Record("RemoveProbeSet"); BaseUpdateManager::RemoveProbeSet(g); }
    void RemoveLight(GeoGuid g) override { Record("RemoveLight"); BaseUpdateManager::RemoveLight(g); }
    void ClearEnvironment() override { Record("ClearEnvironment"); BaseUpdateManager::ClearEnvironment(); }
    void ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* s, int n) override
    {
        Record("ReleaseSystemSolutionSpaces");
        BaseUpdateManager::ReleaseSystemSolutionSpaces(s, n);
    }
    bool SetEnvironmentCubeMap(GeoGuid g, int32_t size, const float* texels) override
    {
        Record("SetEnvironmentCubeMap");
        environmentFaceSize = size;
        environment.assign(texels, texels + (texels != nullptr && size > 0 ? size_t(size) * size * 6 * 4 : 0));
        return BaseUpdateManager::SetEnvironmentCubeMap(g, size, texels);
    }
    void EnvironmentChanged() override { Record("EnvironmentChanged"); BaseUpdateManager::EnvironmentChanged(); }
    void Refresh(int passes) override { Record("Refresh"); BaseUpdateManager::Refresh(passes); }

private:
    void Record(const char* name) { calls.push_back(name); }
};
} // namespace GIKit
