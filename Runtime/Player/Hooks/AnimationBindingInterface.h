#pragma once
// What an animation curve drives, as the clip stores it and every binding kind sees it. The clip's
// runtime data keeps one record per curve; the binding registry of the animation module resolves a
// record on a hierarchy, and the modules' own binding kinds read and may rewrite `attribute`.
//
// Plain data, any thread.

#include <cstdint>

struct GenericBinding
{
    // CRC-32 of the target's transform path below the animated root; 0 for the root itself.
    uint32_t path = 0;
    // The property's CRC-32, a transform channel (1 position, 2 rotation, 3 scale, 4 Euler), a
    // muscle curve index or a binding kind's own key.
    uint32_t attribute = 0;
    // Instance id of the script of a script-behaviour binding (class 114), else 0.
    int32_t script = 0;
    uint16_t classID = 0;
    // 0 plain, 8 muscle, 10 + rotation order for Euler, 20-30 a binding kind.
    uint8_t customType = 0;
    // Nonzero when the curve carries object references.
    uint8_t isPPtrCurve = 0;
};
