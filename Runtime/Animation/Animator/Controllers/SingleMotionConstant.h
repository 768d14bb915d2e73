#pragma once
// The controller constant an Animator plays while it samples one motion by itself: one layer
// (override, full body mask, no skeleton mask), one state machine with one looping state whose one
// motion set is a one-leaf tree of clip index 0, and the bound controller's parameter table and
// defaults, so that the sampled clip sees the same parameters. The state's name, path and full path
// ids are the CRC-32 of the motion's name. The caller owns the result in its allocator and keeps it
// with the memory and the animation set it builds for it. Main thread.

#include <cstdint>

class Object;
class RuntimeAllocator;
struct ControllerConstant;

// A source without a parameter table or defaults gives an empty table or the new defaults of its
// table. Null when the allocator has no block (what was made is given back).
ControllerConstant* BuildSingleMotionConstant(const Object& motion, const ControllerConstant& source,
                                              RuntimeAllocator& allocator);
// Releases every record BuildSingleMotionConstant made, through the allocator it used; null does
// nothing.
void DestroySingleMotionConstant(ControllerConstant* constant, RuntimeAllocator& allocator);
