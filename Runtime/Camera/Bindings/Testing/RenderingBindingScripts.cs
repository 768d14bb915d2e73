// Scripts that drive the renderer, property block, sorting layer, mesh component and static
// batching bindings: a reflection sweep over the classes' externs (each registered and called, the
// instance ones refusing a destroyed self) and the cases the native tests check on the engine side.
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Rendering;

namespace ZanthTests
{
    public static class RenderingBindingChecks
    {
        const BindingFlags Everything = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                        BindingFlags.Instance | BindingFlags.DeclaredOnly;

        static readonly Type[] kClasses = {
            typeof(MeshFilter), typeof(CombineInstance), typeof(SkinnedMeshRenderer), typeof(Renderer),
            typeof(MaterialPropertyBlock), typeof(MeshRenderer), typeof(StaticBatchingUtility), typeof(SortingLayer),
        };

        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
        }

        static List<MethodInfo> Externs(Type type)
        {
            List<MethodInfo> externs = new List<MethodInfo>();
            foreach (MethodInfo method in type.GetMethods(Everything))
                if (IsExtern(method))
                    externs.Add(method);
            return externs;
        }

        // The self for the class's instance members (a block's static INTERNAL_CALL_ ones too), and
        // defaults for everything else: empty arrays, an empty list for object parameters.
        static object[] Arguments(MethodInfo method, object self)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (self != null && type == self.GetType())
                    values[i] = self;
                else if (type == typeof(object))
                    values[i] = new List<int>();
                else if (type == typeof(MaterialPropertyBlock))
                    values[i] = new MaterialPropertyBlock();
                else if (type.IsArray)
                    values[i] = Array.CreateInstance(type.GetElementType(), 0);
                else if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        static object Invoke(MethodInfo method, object target, object[] arguments)
        {
            try
            {
                return method.Invoke(method.IsStatic ? null : target, arguments);
            }
            catch (TargetInvocationException exception)
            {
                throw exception.InnerException;
            }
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

        static object SelfFor(Type type, object[] selves)
        {
            foreach (object self in selves)
                if (self != null && type.IsInstanceOfType(self))
                    return self;
            return null;
        }

        // Every extern of the classes called once with the given selves (the most derived one for
        // each class); the names whose call found no internal call, one a line, then after a colon
        // how many were called.
        public static string MissingNatives(MeshFilter filter, SkinnedMeshRenderer skinned, MeshRenderer renderer)
        {
            object[] selves = { filter, skinned, renderer, new MaterialPropertyBlock() };
            string missing = "";
            int called = 0;
            foreach (Type type in kClasses)
            {
                object self = SelfFor(type, selves);
                foreach (MethodInfo method in Externs(type))
                {
                    ++called;
                    try
                    {
                        method.Invoke(method.IsStatic ? null : self, Arguments(method, self));
                    }
                    catch (TargetInvocationException exception)
                    {
                        if (exception.InnerException is MissingMethodException)
                            missing += type.Name + "." + method.Name + "\n";
                    }
                }
            }
            return missing + ":" + called;
        }

        // Each instance extern of the component classes that does not raise an empty
        // NullReferenceException for a destroyed self, one a line; after a colon how many did.
        public static string AcceptingDestroyed(MeshFilter filter, SkinnedMeshRenderer skinned, MeshRenderer renderer)
        {
            object[] selves = { filter, skinned, renderer };
            List<string> accepting = new List<string>();
            int refused = 0;
            foreach (Type type in new Type[] { typeof(MeshFilter), typeof(SkinnedMeshRenderer), typeof(Renderer), typeof(MeshRenderer) })
            {
                object self = SelfFor(type, selves);
                foreach (MethodInfo method in Externs(type))
                {
                    if (method.IsStatic)
                        continue;
                    string outcome = Outcome(() => Invoke(method, self, Arguments(method, self)));
                    if (outcome == "NullReferenceException:")
                        ++refused;
                    else
                        accepting.Add(type.Name + "." + method.Name + " " + outcome);
                }
            }
            accepting.Sort(string.CompareOrdinal);
            string result = "";
            foreach (string line in accepting)
                result += line + "\n";
            return result + ":" + refused;
        }

        // Each member of a block without its sheet that does not raise "GetRef"; after a colon how
        // many did. DestroyBlock twice (the finalizer makes it a third time), then every other member.
        public static string BlockWithoutSheet(Texture texture)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            CallMember(block, typeof(MaterialPropertyBlock), "DestroyBlock");
            CallMember(block, typeof(MaterialPropertyBlock), "DestroyBlock");
            List<string> accepting = new List<string>();
            int refused = 0;
            foreach (MethodInfo method in Externs(typeof(MaterialPropertyBlock)))
            {
                if (method.Name == "InitBlock" || method.Name == "DestroyBlock")
                    continue;
                object[] arguments = Arguments(method, block);
                if (method.Name == "SetTexture")
                    arguments[1] = texture;
                string outcome = Outcome(() => Invoke(method, block, arguments));
                if (outcome == "NullReferenceException:GetRef")
                    ++refused;
                else
                    accepting.Add(method.Name + " " + outcome);
            }
            string result = "";
            foreach (string line in accepting)
                result += line + "\n";
            return result + ":" + refused;
        }

        static object CallMember(object target, Type type, string name, params object[] arguments)
        {
            return Invoke(type.GetMethod(name, Everything), target, arguments);
        }

        // An array of the engine's internal batching structs, its fields set by name.
        static Array Instances(string typeName, int count)
        {
            return Array.CreateInstance(typeof(Renderer).Assembly.GetType("ZanthEngine." + typeName), count);
        }

        static void SetField(Array array, int index, string field, object value)
        {
            object boxed = array.GetValue(index);
            boxed.GetType().GetField(field).SetValue(boxed, value);
            array.SetValue(boxed, index);
        }

        static Vector3 V3(float x, float y, float z)
        {
            Vector3 v;
            v.x = x; v.y = y; v.z = z;
            return v;
        }

        static Color C(float r, float g, float b, float a)
        {
            Color c;
            c.r = r; c.g = g; c.b = b; c.a = a;
            return c;
        }

        static string Name(ZanthEngine.Object o)
        {
            return o == null ? "null" : o.name;
        }

        // set_material on three materials, then the instances: two reads give one " (Instance)",
        // which the shared getter returns afterwards.
        public static string Materials(Renderer renderer, Material a, Material b, Material c, Material d)
        {
            renderer.sharedMaterials = new Material[] { a, b, c };
            renderer.material = d;
            Material[] shared = renderer.sharedMaterials;
            string setResult = shared.Length + " " + Name(shared[0]) + " " + Name(shared[1]) + " " + Name(shared[2]);
            Material first = renderer.material;
            Material second = renderer.material;
            string instances = Name(first) + " same:" + ((object)first == (object)second) + " shared:" +
                               ((object)renderer.sharedMaterial == (object)first) + " d:" + Name(d);
            renderer.sharedMaterials = new Material[] { null, a };
            shared = renderer.sharedMaterials;
            string withNull = shared.Length + " " + Name(shared[0]) + " " + Name(shared[1]);
            renderer.sharedMaterials = new Material[0];
            string empty = renderer.sharedMaterials.Length + " " + (renderer.sharedMaterial == null) + " " +
                           renderer.materials.Length;
            string nullArray = Outcome(() => renderer.materials = null);
            return setResult + " | " + instances + " | " + withNull + " | " + empty + " | " + nullArray;
        }

        public static string InstanceOfNoMaterial(Renderer renderer)
        {
            renderer.sharedMaterials = new Material[0];
            Material instance = renderer.material;
            return Name(instance) + " " + renderer.sharedMaterials.Length;
        }

        // The settings whose setters keep only some bits, then sorting and lightmap indices.
        public static string Settings(Renderer renderer)
        {
            renderer.shadowCastingMode = (ShadowCastingMode)5;
            string shadows = (int)renderer.shadowCastingMode + "";
            renderer.shadowCastingMode = ShadowCastingMode.TwoSided;
            renderer.castShadows = true;
            shadows += " " + (int)renderer.shadowCastingMode + " " + renderer.castShadows;
            renderer.lightProbeUsage = LightProbeUsage.UseProxyVolume;
            renderer.useLightProbes = true;
            string probes = (int)renderer.lightProbeUsage + " " + renderer.useLightProbes;
            renderer.motionVectorGenerationMode = (MotionVectorGenerationMode)6;
            renderer.reflectionProbeUsage = (ReflectionProbeUsage)7;
            probes += " " + (int)renderer.motionVectorGenerationMode + " " + (int)renderer.reflectionProbeUsage;
            renderer.sortingOrder = 40000;
            string sorting = renderer.sortingOrder + "";
            string lightmaps = "";
            foreach (int index in new int[] { -1, 65535, 12, 65536, -2 })
            {
                renderer.lightmapIndex = index;
                lightmaps += renderer.lightmapIndex + " ";
            }
            renderer.realtimeLightmapIndex = 7;
            lightmaps += renderer.realtimeLightmapIndex;
            renderer.enabled = false;
            string enabled = renderer.enabled + " ";
            renderer.enabled = true;
            enabled += renderer.enabled;
            return shadows + " | " + probes + " | " + sorting + " | " + lightmaps + " | " + enabled;
        }

        public static string Sorting(Renderer renderer, int knownID)
        {
            renderer.sortingLayerID = knownID;
            string known = renderer.sortingLayerID + " " + renderer.sortingLayerName;
            renderer.sortingLayerID = 987654;
            string unknown = renderer.sortingLayerID + "";
            renderer.sortingLayerName = "";
            return known + " | " + unknown + " | " + renderer.sortingLayerID + " " + renderer.sortingLayerName;
        }

        static Vector4 V4(float x, float y, float z, float w)
        {
            Vector4 v;
            v.x = x; v.y = y; v.z = z; v.w = w;
            return v;
        }

        // Two sets of one value, then a batched renderer's two sets.
        public static string ScaleOffset(Renderer renderer)
        {
            renderer.lightmapScaleOffset = V4(2, 3, 4, 5);
            renderer.lightmapScaleOffset = V4(2, 3, 4, 5);
            renderer.realtimeLightmapScaleOffset = V4(6, 7, 8, 9);
            Vector4 baked = renderer.lightmapScaleOffset;
            Vector4 realtime = renderer.realtimeLightmapScaleOffset;
            string before = renderer.isPartOfStaticBatch + " " + baked.x + "," + baked.w + " " + realtime.y;
            CallMember(renderer, typeof(Renderer), "SetStaticBatchInfo", 0x10003, 2);
            renderer.lightmapScaleOffset = V4(1, 1, 0, 0);
            renderer.lightmapScaleOffset = V4(1, 1, 0, 0);
            renderer.realtimeLightmapScaleOffset = V4(1, 1, 0, 0);
            return before + " | " + renderer.isPartOfStaticBatch;
        }

        public static string References(Renderer renderer, Transform anchor, GameObject volume)
        {
            renderer.probeAnchor = anchor;
            renderer.lightProbeProxyVolumeOverride = volume;
            renderer.staticBatchRootTransform = anchor;
            string set = Name(renderer.probeAnchor) + " " + Name(renderer.lightProbeProxyVolumeOverride) + " " +
                         Name(renderer.staticBatchRootTransform);
            renderer.probeAnchor = null;
            return set + " | " + Name(renderer.probeAnchor);
        }

        public static string Blocks(Renderer renderer, int name)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            MaterialPropertyBlock dest = new MaterialPropertyBlock();
            dest.SetFloat(name + 1, 5);
            renderer.GetPropertyBlock(dest);
            string emptied = dest.isEmpty + "";
            block.SetFloat(name, 2);
            renderer.SetPropertyBlock(block);
            renderer.SetPropertyBlock(block);
            block.SetFloat(name, 3);
            renderer.GetPropertyBlock(dest);
            string copied = dest.GetFloat(name) + "";
            MaterialPropertyBlock sheetless = new MaterialPropertyBlock();
            CallMember(sheetless, typeof(MaterialPropertyBlock), "DestroyBlock");
            string nullDest = Outcome(() => renderer.GetPropertyBlock(null)) + " " + Outcome(() => renderer.GetPropertyBlock(sheetless));
            renderer.SetPropertyBlock(null);
            renderer.GetPropertyBlock(dest);
            return emptied + " " + copied + " | " + nullDest + " | " + dest.isEmpty;
        }

        public static string ClosestProbes(Renderer renderer)
        {
            List<ReflectionProbeBlendInfo> list = new List<ReflectionProbeBlendInfo>();
            list.Add(new ReflectionProbeBlendInfo());
            renderer.reflectionProbeUsage = ReflectionProbeUsage.Off;
            renderer.GetClosestReflectionProbes(list);
            string off = list.Count + "";
            list.Add(new ReflectionProbeBlendInfo());
            renderer.reflectionProbeUsage = ReflectionProbeUsage.BlendProbes;
            renderer.GetClosestReflectionProbes(list);
            return off + " " + list.Count + " | " + Outcome(() => renderer.GetClosestReflectionProbes(null));
        }

        public static string BoundsAndMatrices(Renderer renderer)
        {
            Bounds bounds = renderer.bounds;
            Matrix4x4 world = renderer.localToWorldMatrix;
            Matrix4x4 inverse = renderer.worldToLocalMatrix;
            return bounds.center.x + "," + bounds.center.y + "," + bounds.extents.x + " | " + world.m03 + " " + inverse.m03;
        }

        public static string BlockValues(int a, int b, Texture texture)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            string fresh = block.isEmpty + " " + block.GetFloat(a) + " " + block.GetVector(a).x + " " + block.GetMatrix(a).m00;
            block.SetFloat(a, 1);
            block.SetFloat(a, 2);
            block.SetColor(b, C(1, 0.5f, 0.25f, 1));
            string values = block.isEmpty + " " + block.GetFloat(a) + " " + block.GetVector(b).y;
            block.SetFloatArray(a, new float[] { 9, 9 });
            string plain = block.GetFloat(a) + " " + (block.GetFloatArray(a) == null);
            block.Clear();
            string cleared = block.isEmpty + "";
            block.SetFloatArray(b, new float[] { 1, 2, 3, 4 });
            block.SetFloatArray(b, new float[] { 5, 6, 7, 8, 9, 10 });
            block.SetFloatArray(b, new float[] { 11, 12 });
            float[] array = block.GetFloatArray(b);
            string arrays = array.Length + ":" + array[0] + "," + array[1] + "," + array[2] + "," + array[3];
            List<float> list = new List<float>(new float[] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
            block.GetFloatArray(b, list);
            string listed = list.Count + ":" + list[3];
            block.SetFloatArray(a + b, new List<float>());
            string emptyList = (block.GetFloatArray(a + b) == null) + "";
            string nulls = Outcome(() => block.SetFloatArray(a, (List<float>)null)) + " " + Outcome(() => block.GetFloatArray(a, null)) +
                           " " + Outcome(() => block.SetTexture(a, null));
            MaterialPropertyBlock textured = new MaterialPropertyBlock();
            textured.SetTexture(a, texture);
            Texture read = textured.GetTexture(a);
            textured.SetBuffer(b, null);
            return fresh + " | " + values + " | " + plain + " | " + cleared + " | " + arrays + " | " + listed + " | " +
                   emptyList + " | " + nulls + " | " + ((object)read == (object)texture) + " " + textured.isEmpty;
        }

        // A list whose count word says more than its backing array holds gives only the array's
        // elements.
        public static string OverstatedList(int name)
        {
            List<float> list = new List<float>(new float[] { 4, 5 });
            typeof(List<float>).GetField("_size", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(list, 1000);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloatArray(name, list);
            float[] stored = block.GetFloatArray(name);
            return stored.Length + ":" + stored[0] + "," + stored[1];
        }

        public static string SetTextureOn(MaterialPropertyBlock block, int name, Texture texture)
        {
            return Outcome(() => block.SetTexture(name, texture));
        }

        public static string Layers(string name)
        {
            SortingLayer[] layers = SortingLayer.layers;
            string result = layers.Length + ":";
            foreach (SortingLayer layer in layers)
                result += " " + layer.id + "=" + layer.name + "@" + layer.value;
            return result + " | " + SortingLayer.IsValid(0) + " " + SortingLayer.IsValid(424242) + " " +
                   SortingLayer.IDToName(424242) + " " + SortingLayer.NameToID(name) + " " + SortingLayer.NameToID("default") +
                   " " + SortingLayer.NameToID(null) + " " + SortingLayer.GetLayerValueFromName(name) + " " +
                   SortingLayer.GetLayerValueFromName("default") + " " + SortingLayer.GetLayerValueFromID(424242);
        }

        public static string Filters(MeshFilter filter, Mesh shared)
        {
            filter.sharedMesh = shared;
            Mesh first = filter.mesh;
            Mesh second = filter.mesh;
            string instance = Name(first) + " same:" + ((object)first == (object)second) + " shared:" +
                              ((object)filter.sharedMesh == (object)first) + " source:" + Name(shared);
            filter.sharedMesh = null;
            string cleared = Name(filter.sharedMesh);
            Mesh made = filter.mesh;
            filter.mesh = shared;
            return instance + " | " + cleared + " " + Name(made) + " " + made.vertexCount + " | " + Name(filter.sharedMesh);
        }

        public static string Streams(MeshRenderer renderer, Mesh mesh)
        {
            renderer.additionalVertexStreams = mesh;
            string set = Name(renderer.additionalVertexStreams);
            renderer.additionalVertexStreams = null;
            return set + " " + Name(renderer.additionalVertexStreams);
        }

        public static string Skinned(SkinnedMeshRenderer renderer, Transform a, Transform b, Mesh mesh)
        {
            renderer.bones = new Transform[] { a, null, b };
            Transform[] bones = renderer.bones;
            string read = bones.Length + " " + Name(bones[0]) + " " + Name(bones[1]) + " " + Name(bones[2]);
            renderer.rootBone = b;
            renderer.quality = (SkinQuality)(-7);
            renderer.sharedMesh = mesh;
            renderer.updateWhenOffscreen = false;
            Bounds bounds = new Bounds(V3(1, 2, 3), V3(16, 20, 24));
            renderer.localBounds = bounds;
            Bounds back = renderer.localBounds;
            renderer.skinnedMotionVectors = true;
            renderer.skinnedMotionVectors = true;
            string settings = Name(renderer.rootBone) + " " + (int)renderer.quality + " " + Name(renderer.sharedMesh) + " " +
                              back.center.z + "," + back.extents.x + " " + renderer.skinnedMotionVectors;
            string weights = renderer.GetBlendShapeWeight(-1) + "";
            renderer.SetBlendShapeWeight(-1, 3);
            string bake = Outcome(() => renderer.BakeMesh(null));
            return read + " | " + settings + " | " + weights + " | " + bake;
        }

        public static string BonesAfter(SkinnedMeshRenderer renderer)
        {
            Transform[] bones = renderer.bones;
            string result = bones.Length + "";
            foreach (Transform bone in bones)
                result += " " + ((object)bone == null ? "null" : bone.name);
            renderer.bones = null;
            return result + " | " + renderer.bones.Length;
        }

        public static string CombineIndices(Mesh a, Mesh b, Mesh c)
        {
            Mesh[] sources = { a, b, c };
            Array meshes = Instances("StaticBatchMeshInstance", 3);
            Array submeshes = Instances("StaticBatchSubMeshInstance", 3);
            int offset = 0;
            for (int i = 0; i < 3; ++i)
            {
                SetField(meshes, i, "meshInstanceID", sources[i].GetInstanceID());
                SetField(meshes, i, "transform", Matrix4x4Identity());
                SetField(meshes, i, "lightmapScaleOffset", V4(1, 1, 0, 0));
                SetField(meshes, i, "realtimeLightmapScaleOffset", V4(1, 1, 0, 0));
                SetField(submeshes, i, "meshInstanceID", sources[i].GetInstanceID());
                SetField(submeshes, i, "vertexOffset", offset);
                SetField(submeshes, i, "transform", Matrix4x4Identity());
                offset += sources[i].vertexCount;
            }
            Type batching = typeof(StaticBatchingUtility);
            Mesh combined = (Mesh)CallMember(null, batching, "InternalCombineVertices", meshes, "Batch");
            CallMember(null, batching, "InternalCombineIndices", submeshes, combined);
            string result = combined.name + " " + combined.vertexCount + " " + combined.subMeshCount + " " + combined.isReadable;
            for (int i = 0; i < 3; ++i)
                result += " " + combined.GetIndexStart(i) + ":" + combined.GetIndexCount(i);
            // A script's offset that would reach past the combined vertices writes nothing.
            SetField(submeshes, 2, "vertexOffset", offset);
            CallMember(null, batching, "InternalCombineIndices", submeshes, combined);
            result += " | " + combined.GetIndexCount(2);
            Mesh unnamed = (Mesh)CallMember(null, batching, "InternalCombineVertices", Instances("StaticBatchMeshInstance", 0), null);
            CombineInstance instance = new CombineInstance();
            string getMesh = Name(instance.mesh);
            instance.mesh = a;
            getMesh += " " + Name(instance.mesh);
            string nullMesh = Outcome(() => CallMember(null, batching, "InternalCombineIndices", submeshes, null));
            string empty = "[" + unnamed.name + "] " + unnamed.vertexCount;
            ZanthEngine.Object.DestroyImmediate(combined);
            ZanthEngine.Object.DestroyImmediate(unnamed);
            return result + " | " + empty + " | " + getMesh + " | " + nullMesh;
        }

        public static string Combine(GameObject root, MeshRenderer first, MeshRenderer second)
        {
            StaticBatchingUtility.Combine(root);
            Mesh batch = first.GetComponent<MeshFilter>().sharedMesh;
            return batch.name + " " + batch.subMeshCount + " " + first.isPartOfStaticBatch + " " +
                   ((object)second.GetComponent<MeshFilter>().sharedMesh == (object)batch) + " " +
                   Name(first.staticBatchRootTransform) + " " + first.GetComponent<MeshFilter>().sharedMesh.vertexCount;
        }

        static Matrix4x4 Matrix4x4Identity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            return m;
        }
    }
}
