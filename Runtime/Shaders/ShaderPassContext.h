#pragma once
// ShaderPassContext: what holds for every draw when a pass is applied: the globally enabled shader
// keywords and the global shader properties, the fallback for values a material's or a command's
// own sheet lacks. One global instance lives from engine graphics start-up to engine cleanup;
// materials set passes with it, grab passes keep their textures in its sheet, and render jobs and
// the shader warm-up work on copies of it.
//
// The global instance belongs to the main thread; other threads use their own copies.

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

struct ShaderPassContext
{
    // The keyword set empty, the sheet empty (label Shader, reference count 1), stencil state on.
    explicit ShaderPassContext(bool graphicsJobsSetting);
    // The same with the sheet's arrays under another label (a job's private copy).
    ShaderPassContext(bool graphicsJobsSetting, MemoryLabel propertiesLabel);

    // Every field, the sheet through ShaderPropertySheet::CopyFrom.
    void CopyFrom(const ShaderPassContext& source);

    // Carried and copied with the record; 0 at creation.
    int32_t leadingWord;
    ShaderKeywordSet globalKeywords;
    ShaderPropertySheet globalProperties;
    // Set: applying a pass sets the pass's stencil state; clear: only its stencil reference reaches
    // the device and the render loop owns the stencil state.
    uint8_t stencilStateEnabled;
    // The player setting "graphicsJobs" at creation: set, passes are applied without reusing
    // recorded pass state.
    uint8_t graphicsJobs;
};

// Makes the global context (label Shader, 16-byte aligned) with the player setting "graphicsJobs";
// a second call answers the existing one.
ShaderPassContext* CreateShaderPassContext(bool graphicsJobsSetting);
// Frees the global context; none exists afterwards.
void DestroyShaderPassContext();
// Null before graphics start-up and after cleanup.
ShaderPassContext* GetDefaultShaderPassContext();
