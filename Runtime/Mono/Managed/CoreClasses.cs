// The engine assembly's classes that native code resolves once per domain load into its core class
// table, and the helpers it calls by name: the class-library initializer and the attribute queries.
// Most are shells here; the subsystems that own them give them their members and bindings. Their
// kinds (class, struct, interface, attribute) are the ones scripts expect.
using System;
using System.Collections;
using System.Collections.Generic;

namespace ZanthEngine
{
    // Run once after the engine assembly has been loaded into a domain.
    internal static class ClassLibraryInitializer
    {
        static void Init()
        {
        }
    }

    // What native code asks about script classes: the answers come from their attributes.
    internal static class AttributeHelperEngine
    {
        // The base-most class of the ancestry (below MonoBehaviour) that allows one instance per game
        // object, or null.
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type result = null;
            while (type != null && type != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    result = type;
                type = type.BaseType;
            }
            return result;
        }

        // Every component type the class and its bases require, in declaration order; null for none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (object attribute in attributes)
                {
                    RequireComponent requirement = (RequireComponent)attribute;
                    foreach (Type component in new Type[] { requirement.m_Type0, requirement.m_Type1, requirement.m_Type2 })
                    {
                        if (component == null)
                            continue;
                        if (required == null)
                            required = new List<Type>();
                        if (!required.Contains(component))
                            required.Add(component);
                    }
                }
                klass = klass.BaseType;
            }
            return required != null ? required.ToArray() : null;
        }

        static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(klass, typeof(ExecuteInEditMode), false))
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }

        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass != null ? klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true) : null;
            return attributes != null && attributes.Length > 0 ? ((DefaultExecutionOrder)attributes[0]).order : 0;
        }
    }

    // Engine objects (Component, Behaviour and MonoBehaviour: Behaviours.cs).
    public partial class StateMachineBehaviour : ScriptableObject {}
    public partial class Camera : Behaviour
    {
        static void FireOnPreCull(Camera camera) {}
        static void FireOnPreRender(Camera camera) {}
        static void FireOnPostRender(Camera camera) {}
    }
    public partial class Animator : ZanthEngine.Experimental.Director.DirectorPlayer {}

    // Attributes scripts put on their classes and fields.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute {}
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2) { m_Type0 = requiredComponent; m_Type1 = requiredComponent2; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public int order;
        public DefaultExecutionOrder(int order) { this.order = order; }
    }
    public sealed class ExecuteInEditMode : Attribute {}
    public sealed class AssemblyIsEditorAssembly : Attribute {}
    public sealed class HideInInspector : Attribute {}
    public sealed class ImageEffectOpaque : Attribute {}
    public sealed class ImageEffectTransformsToLDR : Attribute {}
    public sealed class PreferBinarySerialization : Attribute {}
    public sealed class RPC : Attribute {}
    public sealed class SerializeField : Attribute {}
    public sealed class SerializePrivateVariables : Attribute {}
    public sealed class SharedBetweenAnimatorsAttribute : Attribute {}

    // Yield instructions and the operations scripts wait on.
    public partial class YieldInstruction {}

    // Values.
    public partial struct BoneWeight {}
    public partial struct Bounds {}
    public partial struct Color {}
    public partial struct Color32 {}
    public partial struct LayerMask {}
    public partial struct LOD {}
    public partial struct Matrix4x4 {}
    public partial struct NetworkMessageInfo {}
    public partial struct NetworkPlayer {}
    public partial struct NetworkViewID {}
    public partial struct Quaternion {}
    public partial struct Rect {}
    public partial struct Resolution {}
    public partial struct Vector2 {}
    public partial struct Vector3 {}
    public partial struct Vector4 {}

    // Other managed classes native code creates or calls.
    public partial class _AndroidJNIHelper {}
    public partial class AndroidJNIHelper {}
    public sealed partial class AudioSettings
    {
        // The audio module's managed half delivers the change to scripts; without it the call is
        // compiled away and the engine still finds the method it invokes.
        static partial void DeliverAudioConfigurationChanged(bool deviceWasChanged);
        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            DeliverAudioConfigurationChanged(deviceWasChanged);
        }
    }
    public sealed partial class BitStream {}
    public sealed partial class Collision {}
    public sealed partial class Collision2D {}
    public partial class DiagnosticSwitch
    {
        static void AppendDiagnosticSwitchToList(object list, string name) {}
    }
    public partial class Display
    {
        static void FireDisplaysUpdated() {}
        static void RecreateDisplayList(IntPtr[] nativeDisplay) {}
    }
    internal partial class EnumInfo
    {
        static EnumInfo CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags) { return null; }
    }
    public sealed partial class HostData {}
    public sealed partial class LightmapData {}
    public sealed partial class ProceduralPropertyDescription {}
    internal partial class SendMouseEvents
    {
        static void SetMouseMoved() {}
        static void DoSendMouseEvents(int skipRTCameras) {}
    }
}

namespace ZanthEngine.Experimental.Director
{
    public partial class GenericMixerPlayable {}
    public partial struct Playable {}
    public partial class ScriptPlayable {}
}

namespace ZanthEngine.Rendering
{
    public enum GraphicsDeviceType { OpenGL2 = 0, Null = 4, OpenGLCore = 17 }
    public partial struct ReflectionProbeBlendInfo {}
    public partial struct SphericalHarmonicsL2 {}
}

namespace ZanthEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public class FormerlySerializedAsAttribute : Attribute
    {
        string m_OldName;
        public FormerlySerializedAsAttribute(string oldName) { m_OldName = oldName; }
        public string oldName { get { return m_OldName; } }
    }
}

#if !ZANTH_WITHOUT_SPEECH
// Speech recognition has no backend on this platform: the classes exist so that native code finds
// the event entry points it resolves at every domain load.
namespace ZanthEngine.Windows.Speech
{
    public sealed partial class DictationRecognizer
    {
        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string keyword) {}
        void DictationRecognizer_InvokeResultGeneratedEvent(string keyword, int confidence) {}
        void DictationRecognizer_InvokeCompletedEvent(int cause) {}
        void DictationRecognizer_InvokeErrorEvent(int hresult) {}
    }
    public static partial class PhraseRecognitionSystem
    {
        static void PhraseRecognitionSystem_InvokeErrorEvent(int errorCode) {}
        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(int status) {}
    }
    public abstract partial class PhraseRecognizer
    {
        void InvokePhraseRecognizedEvent(string text, int confidence, object semanticMeanings, long phraseStartFileTime,
                                         long phraseDurationTicks) {}
        static object MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int valueCount) { return null; }
    }
}
#endif
