#pragma once
// ProceduralMaterial (class 185): a Material whose textures are generated from one graph of a
// package (a SubstanceArchive). It owns the graph's inputs, one ProceduralTexture per graph output
// (referenced, not owned), the generation settings and the flag word. It generates nothing itself:
// it decides when generation is needed and hands copies of its data (ProceduralMaterialData) to the
// process-wide SubstanceSystem, which runs the kit on its generation thread; the results come back
// on the main thread through AdoptGeneratedData.
//
// Main thread only. The frozen checks raise the script's invalid-operation exception and do not
// return: they run only where a script called in.

#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstdint>

class Texture;

class ProceduralMaterial : public Material
{
public:
    ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
    // Destroys the grey-flag map and the data (releasing its references); the textures stay.
    ~ProceduralMaterial() override;

    const ClassRecord* GetClassRecord() const override;
    // Drops the Substance state: cached inputs, handle and package, every input dirty, the
    // animated list.
    void PrepareForDestruction() override;
    // Binds package and textures, marks the inputs dirty, links alpha sources and queues
    // generation by loading behaviour; the mode is not read.
    void AfterLoad(int32_t mode) override;

    // The Material fields, then "m_Width" to "m_Hash" (version 2 and older: "m_MaximumSize").
    DECLARE_OBJECT_SERIALIZE();
    // The textures, the package, each input's texture; fills an empty prototype name.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // --- lifecycle ---
    // Resolves the package, the image inputs' textures and the output textures; may set Broken.
    void BindPackageAndTextures();
    // Fills missing alpha-source UIDs from the output whose Type is the AlphaSource.
    void LinkOutputAlphaSources();
    void RebuildTextures();
    // Rebuilds, then waits until the material's requests have ended.
    void RebuildTexturesImmediately();
    // Frozen check "ClearCache"; uncaches every input and queues a cache clear.
    void ClearCache();
    // Waits for pending work, frees the source data and sets Frozen; the textures stay.
    void FreezeAndReleaseSourceData();
    // Own copies of the output textures, then the first load.
    void CloneTextures();
    // The copy for a per-renderer instance; its textures are this one's until its first rebuild.
    ProceduralMaterial* Clone();
    // The animation step with the time in seconds.
    void TickTimeInput(float time);
    void ReleaseHandle();
    ProceduralKit::SubstanceKitHandle* GetSubstanceHandle() const { return m_SubstanceData.GetKitHandle(); }
    // Takes a processed request back, keeping the input values scripts set meanwhile.
    void AdoptGeneratedData(const ProceduralMaterialData& snapshot);
    // Raises the frozen exception naming the operation when the material is frozen.
    void CheckNotFrozen(const char* operation) const;
    // Logs the 'BakeAndDiscard' warning; always false.
    bool ReportBakeAndDiscard() const;
    // Playing with loading behaviour 3: input changes and rebuilds are refused.
    bool IsBakeAndDiscardWhilePlaying() const;

    // --- inputs (names match byte for byte) ---
    // The first input named so, else the first labelled so; null for none.
    SubstanceInput* FindInput(const char* name);
    const SubstanceInput* FindInput(const char* name) const;
    bool HasProceduralProperty(const char* name) const;
    bool GetProceduralBoolean(const char* name) const;
    float GetProceduralFloat(const char* name) const;
    void GetProceduralVector(const char* name, float out[4]) const;
    void GetProceduralColor(const char* name, float out[4]) const { GetProceduralVector(name, out); }
    // The index of the item whose value is the input's value, or -1.
    int32_t GetProceduralEnum(const char* name) const;
    Texture* GetProceduralTexture(const char* name) const;
    bool IsProceduralPropertyCached(const char* name) const;
    bool IsProceduralPropertyVisible(const char* name);
    void SetProceduralFloat(const char* name, float value);
    void SetProceduralBoolean(const char* name, bool value);
    void SetProceduralVector(const char* name, const float value[4]);
    void SetProceduralColor(const char* name, const float value[4]) { SetProceduralVector(name, value); }
    void SetProceduralEnum(const char* name, int32_t index);
    void SetProceduralTexture(const char* name, Texture* texture);
    void CacheProceduralProperty(const char* name, bool cached);
    void SetInputValueByName(const char* name, const SubstanceValue& value);
    // Stores the value with the enumeration, clamping and rounding rules and records the change;
    // through SubstanceSystem::UpdateInputValue only.
    void StoreInputValue(SubstanceInput* input, const SubstanceValue& value);

    // --- presets and visibility ---
    // The inputs as "sbspresets" text.
    InlineString GetPreset() const;
    // Applies the text's inputs and asks for a rebuild; false (nothing changed) unless the first
    // line declares format version 1.0.
    bool SetPreset(const char* text);
    // Whether the named input's visibleIf holds; true on every problem, which is logged.
    bool EvaluateVisibleIf(const char* name);

    // --- script members ---
    static void StopRebuilds();
    static int32_t GetSubstanceProcessorUsage();
    static void SetSubstanceProcessorUsage(int32_t usage);
    static bool IsSupported() { return true; }
    bool IsProcessing() const { return m_PendingRebuilds != 0; }
    // True with Animated; otherwise true unless the loading behaviour is 0 or 5.
    bool IsLoadTimeGenerated() const;
    bool IsFrozen() const { return m_SubstanceData.HasFlag(kProceduralFrozen); }
    bool IsBroken() const { return m_SubstanceData.HasFlag(kProceduralBroken); }

    ProceduralMaterialData& GetSubstanceData() { return m_SubstanceData; }
    const ProceduralMaterialData& GetSubstanceData() const { return m_SubstanceData; }
    // The grey flag of an output (by stable UID), read and filled by the output textures.
    uint8_t GetOutputAlphaGrayscaleFlag(uint32_t uid) const;
    void SetOutputAlphaGrayscaleFlag(uint32_t uid, uint8_t flag);

    // Generation requests counted for this material and not yet ended.
    int32_t m_PendingRebuilds;
    SubstanceArchiveReference m_SubstancePackage;
    // Log2 of the output sides.
    int32_t m_Width;
    int32_t m_Height;
    bool m_GenerateMipmaps;
    dynamic_array<ProceduralTextureReference> m_Textures;
    ProceduralMaterialData m_SubstanceData;
    // Milliseconds between two "$time" updates; 0 or less: not animated.
    int32_t m_AnimationUpdateRate;
    float m_LastTimeInput;

private:
    // The rebuild steps shared by rebuilds and the animation step.
    void RequestRebuild();
    void FillEmptyPrototypeName();

    struct GrayscaleFlag
    {
        uint32_t uid;
        uint8_t flag;
    };
    // Sorted by UID.
    dynamic_array<GrayscaleFlag> m_OutputAlphaGrayscaleFlags;
};

// The values of one attribute of a preset line (the text after the first occurrence of the name,
// from =" to the closing quote or the line's end, split at commas; an empty last piece is dropped);
// their number.
int32_t ParsePresetAttribute(dynamic_array<InlineString>& out, const char* attribute, const char* line, size_t lineLength);

// All materials at once, when the global texture settings change: with resetTextures the textures
// go off the device first, with rebuild every material generates again (behaviour 3 uploads its
// baked textures instead).
void RebuildAllProceduralMaterials(bool resetTextures, bool rebuild);

extern ClassRecord g_ProceduralMaterialClassRecord;
