#pragma once
// Textures, as far as they are built today: the process-wide settings every texture obeys, which
// the quality settings and scripts change. The Texture object class and its subclasses come with
// the texture classes; until then there are no loaded textures to re-apply or re-upload, and a
// change only stores the new setting.
//
// Main thread only; nothing here is locked.

#include "Runtime/Graphics/GLTextureSettings.h"

#include <cstdint>

class Texture
{
public:
    // Anisotropic filtering mode: 0 off, 1 per texture (the initial mode), 2 forced on.
    static int32_t GetAnisotropicFiltering();
    // ApplyAnisotropicFiltering(mode, false).
    static void SetAnisotropicFiltering(int32_t mode);
    // Unless the mode is the stored one and force is false: stores it and sets the device-wide
    // limits to (1, 1) for mode 0, (forced minimum, maximum) for mode 2, (1, maximum) otherwise.
    static void ApplyAnisotropicFiltering(int32_t mode, bool force);
    // -1 for either stands for its default (9 and 16). When either differs from the stored value,
    // both are stored and the current mode is applied again.
    static void SetGlobalAnisotropicFilteringLimits(int32_t forcedMinimum, int32_t maximum);

    // The number of top mip levels every upload leaves out (initially 0).
    static int32_t GetMasterTextureLimit();
    // Does nothing for the stored limit; otherwise stores it. With reload, the loaded textures
    // would be uploaded again at the new limit.
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
};
