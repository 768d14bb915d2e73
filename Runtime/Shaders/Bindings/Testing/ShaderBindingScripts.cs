// Scripts that drive the shader, material and variant-collection bindings: a reflection sweep over
// their externs (every one registered, every one that looks at its object refusing a destroyed
// one) and the reads and writes the native tests check on the engine's side.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using ZanthEngine;

namespace ZanthTests
{
    public static class ShaderBindingChecks
    {
        static readonly Type[] ShaderClasses = {
            typeof(Shader), typeof(Material), typeof(ShaderVariantCollection.ShaderVariant), typeof(ShaderVariantCollection),
        };

        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
        }

        static MethodInfo[] Externs(Type type)
        {
            return type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                   BindingFlags.Instance | BindingFlags.DeclaredOnly);
        }

        static object Pick(Type type, object[] objects)
        {
            foreach (object candidate in objects)
                if (candidate != null && type.IsInstanceOfType(candidate))
                    return candidate;
            return null;
        }

        // Defaults for values; the objects given for engine objects; a fresh managed object for the
        // object a creation extern binds.
        static object[] Arguments(MethodInfo method, object[] objects)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (i == 0 && method.Name.StartsWith("Internal_Create"))
                    values[i] = FormatterServices.GetUninitializedObject(type);
                else if (typeof(ZanthEngine.Object).IsAssignableFrom(type))
                    values[i] = Pick(type, objects);
                else if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        // "Class::method" of each extern whose call finds no internal call, one a line, then the
        // number of externs called after a colon.
        public static string MissingNatives(Shader shader, Material material, ShaderVariantCollection collection)
        {
            object[] objects = {shader, material, collection};
            int lod = Shader.globalMaximumLOD;
            string missing = "";
            int called = 0;
            foreach (Type type in ShaderClasses)
            {
                foreach (MethodInfo method in Externs(type))
                {
                    if (!IsExtern(method))
                        continue;
                    ++called;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : Pick(type, objects), Arguments(method, objects));
                    }
                    catch (TargetInvocationException exception)
                    {
                        if (exception.InnerException is MissingMethodException)
                            missing += type.Name + "::" + method.Name + "\n";
                    }
                }
            }
            Shader.globalMaximumLOD = lod;
            return missing + ":" + called;
        }

        // "Class::method" of each extern that takes a shader, material or collection (self
        // included) and does not raise an empty NullReferenceException for the destroyed object
        // given, one a line; the count of those that did after a colon on the last line.
        public static string AcceptingDestroyed(Shader shader, Material material, ShaderVariantCollection collection)
        {
            object[] objects = {shader, material, collection};
            List<string> accepting = new List<string>();
            int refused = 0;
            foreach (Type type in ShaderClasses)
            {
                foreach (MethodInfo method in Externs(type))
                {
                    bool takesObject = !method.IsStatic;
                    foreach (ParameterInfo parameter in method.GetParameters())
                        takesObject |= typeof(ZanthEngine.Object).IsAssignableFrom(parameter.ParameterType);
                    if (!IsExtern(method) || !takesObject || method.Name.StartsWith("Internal_Create"))
                        continue;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : Pick(type, objects), Arguments(method, objects));
                        accepting.Add(type.Name + "::" + method.Name);
                    }
                    catch (TargetInvocationException exception)
                    {
                        NullReferenceException refusal = exception.InnerException as NullReferenceException;
                        if (refusal == null || refusal.Message != "")
                            accepting.Add(type.Name + "::" + method.Name + " " + exception.InnerException);
                        else
                            ++refused;
                    }
                }
            }
            accepting.Sort(string.CompareOrdinal);
            string result = "";
            foreach (string line in accepting)
                result += line + "\n";
            return result + ":" + refused;
        }

        static string Outcome(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
            return "";
        }

        static int Version<T>(List<T> list)
        {
            return (int)typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        static string Floats(params float[] values)
        {
            string text = "";
            foreach (float value in values)
                text += (text.Length == 0 ? "" : ",") + value.ToString(System.Globalization.CultureInfo.InvariantCulture);
            return text;
        }

        // The global reads and writes, one result a line.
        public static string Globals(int builtinVector)
        {
            string text = "id of null " + Shader.PropertyToID(null) + "\n";
            Vector4 written;
            written.x = 1; written.y = 2; written.z = 3; written.w = 4;
            Shader.SetGlobalVector(builtinVector, written);
            Vector4 read = Shader.GetGlobalVector(builtinVector);
            text += "builtin " + Floats(read.x, read.y, read.z, read.w) + " array " +
                    (Shader.GetGlobalVectorArray(builtinVector) == null ? "null" : "some") + "\n";
            Matrix4x4 missing = Shader.GetGlobalMatrix(Shader.PropertyToID("_ShaderBindingMissingMatrix"));
            text += "missing matrix " + Floats(missing.m00, missing.m11, missing.m22, missing.m33, missing.m01, missing.m30) + "\n";
            int asInt = Shader.PropertyToID("_ShaderBindingInt");
            foreach (float value in new float[] {7.9f, -2.9f, 3e9f, -3e9f, float.NaN, 2147483520f})
            {
                Shader.SetGlobalFloat(asInt, value);
                text += "int " + Shader.GetGlobalInt(asInt) + "\n";
            }
            int listed = Shader.PropertyToID("_ShaderBindingMissingList");
            List<Matrix4x4> list = new List<Matrix4x4>(4);
            list.Add(missing);
            FieldInfo items = typeof(List<Matrix4x4>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
            object backing = items.GetValue(list);
            int version = Version(list);
            Shader.GetGlobalMatrixArray(listed, list);
            text += "list " + list.Count + " same " + ReferenceEquals(backing, items.GetValue(list)) + " version +" +
                    (Version(list) - version) + "\n";
            int nulls = Shader.PropertyToID("_ShaderBindingNullList");
            text += "null list " + Outcome(() => {
                Shader.SetGlobalFloatArray(nulls, (List<float>)null);
                Shader.GetGlobalFloatArray(nulls, (List<float>)null);
            }) + " " + (Shader.GetGlobalFloatArray(nulls) == null ? "null" : "some") + "\n";
            return text;
        }

        // A list whose backing array is longer than its count and a new buffer, each given to the
        // material and to the globals; the buffer, for the native side to find its handle.
        public static ComputeBuffer ListAndBufferSetters(Material material)
        {
            List<float> values = new List<float>(8);
            values.Add(1.5f);
            values.Add(-2f);
            values.Add(4f);
            int listed = Shader.PropertyToID("_ListedFloats");
            material.SetFloatArray(listed, values);
            Shader.SetGlobalFloatArray(listed, values);
            ComputeBuffer buffer = new ComputeBuffer(4, 4);
            material.SetBuffer("_ListedBuffer", buffer);
            Shader.SetGlobalBuffer(Shader.PropertyToID("_ListedBuffer"), buffer);
            return buffer;
        }

        public static void DisposeBuffer(ComputeBuffer buffer)
        {
            buffer.Dispose();
        }

        public static string KeywordsReadBack(Material material)
        {
            material.shaderKeywords = new string[] {"ZB ZA", "ZC"};
            return string.Join(",", material.shaderKeywords);
        }

        public static string QueueAndLerp(Material material, Material start, Material end)
        {
            material.renderQueue = -5;
            string text = "queue " + material.renderQueue + "\n";
            material.renderQueue = 0;
            text += "queue " + material.renderQueue + "\n";
            int id = Shader.PropertyToID("_LerpValue");
            start.SetFloat(id, 2.0f);
            end.SetFloat(id, 6.0f);
            material.Lerp(start, end, 1.5f);
            text += "lerp " + Floats(material.GetFloat(id)) + "\n";
            material.Lerp(start, end, -2.0f);
            text += "lerp " + Floats(material.GetFloat(id)) + "\n";
            text += "null start " + Outcome(() => material.Lerp(null, end, 0.5f)) + "\n";
            return text;
        }

        public static Material CreateFromString()
        {
            return new Material("Shader \"X\" {}");
        }

        public static Shader ShaderOf(Material material)
        {
            return material.shader;
        }

        public static bool SetPass(Material material, int pass)
        {
            return material.SetPass(pass);
        }

        public static string CopyFromNull(Material material)
        {
            return Outcome(() => material.CopyPropertiesFromMaterial(null));
        }

        // With the keyword table full: what a refused name sets, clears and reads, one answer a
        // field.
        public static string RefusedKeywords(Material material, ShaderVariantCollection collection, Shader shader)
        {
            Shader.EnableKeyword("NO_ROOM_LEFT");
            string text = (Shader.IsKeywordEnabled("NO_ROOM_LEFT") ? "T" : "F") + (Shader.IsKeywordEnabled("FILL_255") ? "T" : "F");
            Shader.EnableKeyword("FILL_255");
            Shader.DisableKeyword("NO_ROOM_LEFT");
            text += Shader.IsKeywordEnabled("FILL_255") ? "T" : "F";
            Shader.DisableKeyword("FILL_255");
            material.EnableKeyword("NO_ROOM_LEFT");
            text += " " + material.shaderKeywords.Length + (material.IsKeywordEnabled("NO_ROOM_LEFT") ? "T" : "F");
            material.EnableKeyword("FILL_255");
            material.DisableKeyword("NO_ROOM_LEFT");
            text += " " + string.Join(",", material.shaderKeywords);
            text += " " + (collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "NO_ROOM_LEFT")) ? "T" : "F");
            text += collection.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase)) ? "T" : "F";
            return text;
        }

        public static ShaderVariantCollection NewCollection()
        {
            return new ShaderVariantCollection();
        }

        // Each add's answer, then the counts.
        public static string Collections(ShaderVariantCollection collection, Shader shader)
        {
            string text = "";
            Func<PassType, string[], bool> add = (type, keywords) =>
                collection.Add(new ShaderVariantCollection.ShaderVariant(shader, type, keywords));
            text += add(PassType.ForwardBase, new string[] {"SVB_A", "SVB_B"}) ? "T" : "F";
            text += add(PassType.ForwardBase, new string[] {"SVB_A", "SVB_B"}) ? "T" : "F";
            text += add(PassType.ForwardBase, new string[] {"SVB_B", "\tSVB_A "}) ? "T" : "F";
            text += add(PassType.ForwardBase, new string[] {"", "SVB_B", null, "SVB_A", "SVB_B"}) ? "T" : "F";
            text += add((PassType)13, new string[0]) ? "T" : "F";
            text += add((PassType)(-1), new string[0]) ? "T" : "F";
            text += add(PassType.ForwardBase, null) ? "T" : "F";
            text += collection.Add(new ShaderVariantCollection.ShaderVariant(null, PassType.ForwardBase)) ? "T" : "F";
            text += " " + collection.shaderCount + " " + collection.variantCount;
            text += collection.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "SVB_B", "SVB_A")) ? " T" : " F";
            return text;
        }
    }
}

namespace ZanthTests
{
    // The loops of the shader binding benchmarks and their anchors: a million material float writes
    // and global vector writes beside a million empty internal calls of the same shapes.
    public static class ShaderBenchCalls
    {
        public static int Floats(Material material, int nameID, int count)
        {
            for (int i = 0; i < count; ++i)
                material.SetFloat(nameID, i);
            return count;
        }

        public static int GlobalVectors(int nameID, int count)
        {
            Vector4 value;
            value.x = 1; value.y = 2; value.z = 3; value.w = 0;
            for (int i = 0; i < count; ++i)
            {
                value.w = i;
                Shader.SetGlobalVector(nameID, value);
            }
            return count;
        }
    }

    public static class ShaderBenchAnchor
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void EmptySetFloat(Material material, int nameID, float value);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void EmptySetVector(int nameID, ref Vector4 value);

        public static int Floats(Material material, int nameID, int count)
        {
            for (int i = 0; i < count; ++i)
                EmptySetFloat(material, nameID, i);
            return count;
        }

        public static int GlobalVectors(int nameID, int count)
        {
            Vector4 value;
            value.x = 1; value.y = 2; value.z = 3; value.w = 0;
            for (int i = 0; i < count; ++i)
            {
                value.w = i;
                EmptySetVector(nameID, ref value);
            }
            return count;
        }
    }
}
