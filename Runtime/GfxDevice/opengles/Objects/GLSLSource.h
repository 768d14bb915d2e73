#pragma once
// Turning one combined GLSL program text into the sources of its stages, and rewriting each stage
// source for the context level and driver: a version line on OpenGL ES, a default float precision
// for ES fragment shaders, the driver define, the vertex-texture check, and the binding of vertex
// attribute names to locations. Program creation (GLSLProgram.h) runs these in its own order.
// Device thread; the compiling and binding operations need the device's context current.

#include "Runtime/Utilities/LabelledString.h"

#include <cstddef>
#include <cstdint>

class GLStateCache;
struct GLDeviceCaps;

// One source per stage; an empty geometry, hull or domain source means the program has no such
// stage.
struct GLSLStageSources
{
    LabelledString vertex;
    LabelledString fragment;
    LabelledString geometry;
    LabelledString hull;
    LabelledString domain;
};

// Splits by the "VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN" and "HULL" sections, in that order, each
// taking the previous rest; the text outside every section is common: it goes before the vertex and
// fragment sections always, before the others only when they hold more than 2 characters. Every
// source is trimmed of spaces, line feeds and tabs at both ends (carriage returns stay).
void SplitStageSources(const char* source, size_t length, GLSLStageSources& stages);

// The header is the run of leading lines that are blank or begin (after white space) with "#ver" or
// "#ext"; the body is the rest. Inserted lines go between them so that directives stay first.
void SplitShaderHeader(const LabelledString& source, LabelledString& header, LabelledString& body);
// The source with "#define ZANTH_ADRENO_ES3 1\n" between header and body. No capability asks for it
// on this platform.
LabelledString AddAdrenoES3Define(const LabelledString& source);

// On ES levels (1 to 4) a source without "#version" anywhere gets "#version 100\n" in front.
void AddESVersionLine(LabelledString& source, int contextLevel);
// On ES levels, a fragment source that names neither "precision highp float" nor "precision
// mediump float" gets "precision highp float;\n" (mediump without high fragment precision) between
// header and body.
LabelledString AddDefaultFloatPrecision(const LabelledString& source, int contextLevel, bool hasHighpFragment);
// True, after logging "GLES20: vprog textures are used, but not supported.\n", when the device has
// no vertex texture units and the vertex source names "texture2D" or "tex2D".
bool RejectVertexTextures(const LabelledString& vertexSource, const GLDeviceCaps& caps);

// Precision, then compiles as the fragment stage; the shader name (status not checked).
uint32_t PrepareAndCompileFragmentShader(GLStateCache& cache, const GLDeviceCaps& caps, const LabelledString& source);

// Binds every vertex input name of the attribute table that the source mentions to the next free
// location from 0, setting its channel bit in the mask. Stops with false, after logging "Shader uses
// too many vertex attributes for this platform (max is %i)", when the next location would reach
// maxAttributes; true when every found name was bound.
bool BindVertexAttributesFromSource(GLStateCache& cache, const char* vertexSource, uint32_t program,
                                    int maxAttributes, uint32_t& channelMask);
