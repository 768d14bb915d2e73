#pragma once
// Running a recorded command buffer (RenderingCommandBuffer.h holds what was recorded and what a
// run keeps until its release): preparation resolves what the stream names and fills render nodes,
// execution interprets the stream against the device and the pass context, leaving targets,
// matrices and the pass context as found, and the global-state replay applies only what sets
// global shader properties. Each pass over the stream looks a command's handler up by its kind.
//
// Preparation, the replay and the release run on the main thread; execution of light event 1 may
// run on several render jobs at once, which only read what preparation left.

class CommandBufferEventLists;
class RenderNodeQueue;
class RenderTexture;
class RenderingCommandBuffer;
struct ShaderPassContext;

void PrepareCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue);
// With the queue that preparation filled for this buffer, and no other preparation in between.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue& queue);
void ExecuteCommandBufferGlobalState(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderTexture* unused);

// What the rendering code runs at an event: every buffer of the list prepared, then every one
// executed, in list order, sharing the caller's queue; an empty list (or an event outside the
// lists) does nothing.
void PrepareCommandBufferEvent(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                               RenderNodeQueue& queue);
void ExecuteCommandBufferEvent(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                               RenderNodeQueue& queue);
// The global-state replay of every buffer of the event, for the shadow path's main thread.
void ExecuteCommandBufferEventGlobalState(CommandBufferEventLists& lists, int event, ShaderPassContext& context,
                                          RenderTexture* target);
