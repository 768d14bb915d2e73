#pragma once
// What the Transform and RectTransform binding tests share: transforms on game objects made through
// the object model, calls of the scripts' static methods with engine objects, numbers and strings
// as arguments, and readers of the answers (float and int arrays, strings, wrappers).

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace TransformBindingTestSupport
{
inline void AddArgument(ManagedArgumentList& arguments, Object* object)
{
    arguments.AddObject(GetManagedWrapper(object));
}
inline void AddArgument(ManagedArgumentList& arguments, ScriptingObjectPtr wrapper) { arguments.AddObject(wrapper); }
inline void AddArgument(ManagedArgumentList& arguments, std::nullptr_t) { arguments.AddObject(nullptr); }
inline void AddArgument(ManagedArgumentList& arguments, int value) { arguments.AddInt(value); }
inline void AddArgument(ManagedArgumentList& arguments, float value) { arguments.AddFloat(value); }
inline void AddArgument(ManagedArgumentList& arguments, bool value) { arguments.AddBoolean(value); }
inline void AddArgument(ManagedArgumentList& arguments, const char* text) { arguments.AddString(text); }

// A static method of a script class with these arguments; its result object.
template<class... Arguments>
ScriptingObjectPtr CallScript(const char* className, const char* method, Arguments... values)
{
    return ObjectBindingTestSupport::CallTestStatic(className, method, static_cast<int>(sizeof...(Arguments)),
                                                    [&](ManagedArgumentList& arguments) {
                                                        (AddArgument(arguments, values), ...);
                                                    });
}

inline std::string StringOf(ScriptingObjectPtr result)
{
    return result == nullptr ? std::string("<null>") : ScriptingStringToUtf8(result);
}

template<class T>
std::vector<T> ArrayOf(ScriptingObjectPtr array)
{
    std::vector<T> values;
    const uintptr_t count = GetScriptingArraySize(array);
    for (uintptr_t i = 0; i < count; ++i)
        values.push_back(*static_cast<const T*>(GetScriptingArrayElementPtr(array, i, sizeof(T))));
    return values;
}

// Boxed results (int, bool, float) unboxed.
template<class T>
T ValueOf(ScriptingObjectPtr boxed)
{
    EXPECT_NE(nullptr, boxed);
    return boxed == nullptr ? T() : *static_cast<const T*>(ScriptingObjectUnbox(boxed));
}

inline void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                       const std::string& label)
{
    ASSERT_EQ(expected.size(), actual.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << label << " [" << i << "]";
}

inline std::vector<float> FloatsOf(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline std::vector<float> FloatsOf(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }
inline std::vector<float> FloatsOf(const Vector2f& v) { return {v.x, v.y}; }
inline std::vector<float> FloatsOf(const Rectf& r) { return {r.x, r.y, r.width, r.height}; }

// Rotations q and -q are the same rotation.
inline void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance,
                               const std::string& label)
{
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    ExpectNear(FloatsOf(expected), {sign * actual.x, sign * actual.y, sign * actual.z, sign * actual.w}, tolerance, label);
}

class TransformBindingTest : public ObjectBindingTestSupport::ObjectBindingTest
{
protected:
    // A transform of the class on a new game object, placed below parent keeping its local pose.
    template<class T = Transform>
    T* MakeTransform(const char* name, Transform* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = MakeGameObject(name, active);
        return AttachTransform<T>(*gameObject, parent);
    }

    template<class T = Transform>
    T* AttachTransform(GameObject& gameObject, Transform* parent)
    {
        const ClassRecord& record = std::is_same<T, RectTransform>::value ? g_RectTransformClassRecord : g_TransformClassRecord;
        std::string error;
        T* transform = static_cast<T*>(AddComponent(gameObject, record.classID, nullptr, &error));
        EXPECT_NE(nullptr, transform) << error;
        if (transform != nullptr && parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, KeepLocalPose));
        }
        return transform;
    }
};
} // namespace TransformBindingTestSupport
