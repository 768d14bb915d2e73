#pragma once
// A pass of one GLSL program for the device drawing tests: made on the device from its source and
// bound through the pass binding, destroyed when the test says so (after its draws are read back).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"

#include <cstdint>
#include <cstring>

class SingleProgramPass
{
public:
    SingleProgramPass(GfxDevice& device, int programType, const char* source)
        : m_SubProgram(programType, reinterpret_cast<const uint8_t*>(source), strlen(source))
    {
        m_SubProgram.SetGpuProgram(
            device.CreateGpuProgram(programType, reinterpret_cast<const uint8_t*>(source), strlen(source), m_Output));
        GfxPassPrograms pass = {};
        pass.subPrograms[0] = &m_SubProgram;
        pass.parameters[0] = m_Output.parameters;
        SetPassShaders(device, pass, nullptr, nullptr);
    }
    SingleProgramPass(const SingleProgramPass&) = delete;
    SingleProgramPass& operator=(const SingleProgramPass&) = delete;

    void Destroy(GfxDevice& device) { device.DestroyGpuProgram(m_SubProgram.TakeGpuProgram()); }

private:
    GpuProgramCreateOutput m_Output;
    ShaderSubProgram m_SubProgram;
};
