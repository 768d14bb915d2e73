#pragma once
// The check of a controller constant read from a file or a bundle, before anything evaluates it:
// evaluation trusts its constant (indices in range, children after their parents), so the controller
// asset refuses a constant that fails here, with the message this answers.

#include <cstdint>

struct ControllerConstant;

// Null for a well-formed constant: every link of a counted array present, every layer's state
// machine and motion set, every state machine's motion sets (no more than the layers, no more tree
// indices than motion sets in each state) and default state, transition destination and selector
// destination inside its table, every state's blend-tree indices below its tree count, every tree's
// child indices after their node and inside the tree, every leaf's clip below clipCount, 1D, 2D and
// direct data sized by the child count (the 2D pair data n × n, neighbours below n), and every value
// entry's index below its kind's count. Else the message of the first fault. Reads only what it has
// checked.
const char* ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount);
