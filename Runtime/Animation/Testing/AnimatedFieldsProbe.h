#pragma once
// Test support for the binding tests: a component class (1999) with animatable fields of every
// stored kind, registered with its real size so that its type tree carries byte offsets.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

// A component with animatable fields of every stored kind, registered with its real size so that
// the type tree gives each field its offset.
class AnimatedFieldsProbe : public Component
{
public:
    AnimatedFieldsProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override;
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", "AnimatedFieldsProbe", this, 0);
        Transfer(transfer);
        transfer.EndField();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Visible, "m_Visible", kMetaFlagBoolean);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_Hidden, "m_Hidden", 0x00800000u);
    }

    float m_Speed = 1.0f;
    uint8_t m_Visible = 1;
    int32_t m_Count = 3;
    ColorRGBA m_Color{0.25f, 0.5f, 0.75f, 1.0f};
    Vector3f m_Hidden{0, 0, 0};
};

inline ClassRecord g_AnimatedFieldsProbeRecord = {};
inline const ClassRecord* AnimatedFieldsProbe::GetClassRecord() const
{
    return &g_AnimatedFieldsProbeRecord;
}
inline constexpr int32_t kAnimatedFieldsProbeClassID = 1999;

inline void RegisterAnimatedFieldsProbe(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &ObjectFactory<AnimatedFieldsProbe>,
                                              "AnimatedFieldsProbe", "", kAnimatedFieldsProbeClassID,
                                              static_cast<int32_t>(sizeof(AnimatedFieldsProbe)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_AnimatedFieldsProbeRecord, nullptr,
                                              nullptr, nullptr});
}
inline void AddAnimatedFieldsProbeForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimatedFieldsProbe);
}
