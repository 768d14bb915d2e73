// Scripts that drive the Mesh bindings: a reflection sweep over the class's externs (every one
// registered and called, every one taking a mesh refusing a destroyed one) and the cases the native
// tests check on the engine's side. The internal and private externs are reached by reflection.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class MeshBindingChecks
    {
        const BindingFlags Everything = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                                        BindingFlags.Instance | BindingFlags.DeclaredOnly;

        static Vector3 V(float x, float y, float z)
        {
            Vector3 value;
            value.x = x;
            value.y = y;
            value.z = z;
            return value;
        }

        static bool IsExtern(MethodInfo method)
        {
            return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
        }

        static List<MethodInfo> Externs()
        {
            List<MethodInfo> externs = new List<MethodInfo>();
            foreach (MethodInfo method in typeof(Mesh).GetMethods(Everything))
                if (IsExtern(method) && method.Name != "Internal_Create")
                    externs.Add(method);
            return externs;
        }

        // Defaults for the values; the mesh for Mesh parameters and an empty list for object ones.
        static object[] Arguments(MethodInfo method, Mesh mesh)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] values = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                if (type.IsByRef)
                    type = type.GetElementType();
                if (type == typeof(Mesh))
                    values[i] = mesh;
                else if (type == typeof(object))
                    values[i] = new List<int>();
                else if (type.IsValueType)
                    values[i] = Activator.CreateInstance(type);
            }
            return values;
        }

        static bool TakesMesh(MethodInfo method)
        {
            if (!method.IsStatic)
                return true;
            foreach (ParameterInfo parameter in method.GetParameters())
                if (parameter.ParameterType == typeof(Mesh))
                    return true;
            return false;
        }

        static object Call(object target, string name, params object[] arguments)
        {
            return Invoke(typeof(Mesh).GetMethod(name, Everything), target, arguments);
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

        // The exception's type and message, or "" when nothing was thrown.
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

        // The methods whose call finds no internal call, one a line, then after a colon how many
        // externs were called (the creation one through the constructor).
        public static string MissingNatives(Mesh mesh)
        {
            string missing = "";
            int called = 0;
            foreach (MethodInfo method in Externs())
            {
                ++called;
                try
                {
                    method.Invoke(method.IsStatic ? null : mesh, Arguments(method, mesh));
                }
                catch (TargetInvocationException exception)
                {
                    if (exception.InnerException is MissingMethodException)
                        missing += method.Name + "\n";
                }
            }
            Mesh made = new Mesh();
            if (made.GetInstanceID() != 0 && made.vertexCount == 0)
                ++called;
            ZanthEngine.Object.DestroyImmediate(made);
            return missing + ":" + called;
        }

        // Each extern taking a mesh that does not raise an empty NullReferenceException for the
        // (destroyed) mesh, with what it did, one a line in name order; after a colon how many did.
        public static string AcceptingDestroyed(Mesh mesh)
        {
            List<string> accepting = new List<string>();
            int refused = 0;
            foreach (MethodInfo method in Externs())
            {
                if (!TakesMesh(method))
                    continue;
                string outcome = Outcome(() => Invoke(method, mesh, Arguments(method, mesh)));
                if (outcome == "NullReferenceException:")
                    ++refused;
                else
                    accepting.Add(method.Name + " " + outcome);
            }
            accepting.Sort(string.CompareOrdinal);
            string result = "";
            foreach (string line in accepting)
                result += line + "\n";
            return result + ":" + refused + " negative count: " + Outcome(() => mesh.subMeshCount = -1);
        }

        // A triangle of three vertices as the only submesh.
        public static void MakeTriangle(Mesh mesh)
        {
            mesh.vertices = new Vector3[] { V(0, 0, 0), V(0, 0, 0), V(0, 0, 0) };
            mesh.triangles = new int[] { 0, 1, 2 };
        }

        // Readable and accessible before and after an upload that lets the CPU copy go, and what
        // the readable-only calls do afterwards.
        public static string Upload(Mesh mesh)
        {
            MakeTriangle(mesh);
            string before = mesh.isReadable + " " + Call(mesh, "get_canAccess");
            mesh.UploadMeshData(true);
            string after = mesh.isReadable + " " + Call(mesh, "get_canAccess");
            mesh.RecalculateBounds();
            mesh.MarkDynamic();
            return before + " | " + after + " | " + mesh.vertices.Length;
        }

        public static string SubMeshQueries(Mesh mesh)
        {
            MakeTriangle(mesh);
            string topology = (int)mesh.GetTopology(5) + " " + (int)mesh.GetTopology(0);
            mesh.subMeshCount = 0;
            return topology + " | " + Outcome(() => mesh.GetIndexStart(0)) + " | " + Outcome(() => mesh.GetIndexCount(-1));
        }

        // Bone weights of a mesh without them and with them, and the sizes the natives assume.
        public static string BoneWeights(Mesh mesh)
        {
            MakeTriangle(mesh);
            BoneWeight[] none = mesh.boneWeights;
            string result = (none == null ? "null" : none.Length.ToString());
            BoneWeight[] weights = new BoneWeight[3];
            for (int i = 0; i < 3; ++i)
            {
                weights[i].weight0 = 0.25f * (i + 1);
                weights[i].boneIndex0 = i + 4;
            }
            mesh.boneWeights = new BoneWeight[2];
            result += " " + mesh.boneWeights.Length;
            mesh.boneWeights = weights;
            BoneWeight[] read = mesh.boneWeights;
            result += " " + read.Length + " " + read[2].weight0 + " " + read[2].boneIndex0;
            List<BoneWeight> list = new List<BoneWeight>();
            mesh.GetBoneWeights(list);
            result += " " + list.Count + " " + list[1].boneIndex0;
            return result + " | " + Marshal.SizeOf(typeof(BoneWeight)) + " " + Marshal.SizeOf(typeof(CombineInstance));
        }

        static int[] ListItems(List<int> list)
        {
            return (int[])typeof(List<int>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        static int Version(List<int> list)
        {
            return (int)typeof(List<int>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        static int[] Range(int count)
        {
            int[] indices = new int[count];
            for (int i = 0; i < count; ++i)
                indices[i] = i % 3;
            return indices;
        }

        // A list holding 10 elements receives 12 indices, then 6, then 12: the backing array it ends
        // with each time (length, same as before, its elements), the list's count and how far its
        // version moved.
        public static string ListFilling(Mesh mesh)
        {
            MakeTriangle(mesh);
            List<int> list = new List<int>(10);
            for (int i = 0; i < 10; ++i)
                list.Add(100 + i);
            int[] first = ListItems(list);
            int version = Version(list);
            mesh.SetTriangles(Range(12), 0);
            mesh.GetTriangles(list, 0);
            int[] second = ListItems(list);
            string result = second.Length + " " + (object.ReferenceEquals(first, second) ? "kept" : "new") + " " + list.Count +
                            " v+" + (Version(list) - version);
            for (int i = 0; i < second.Length; ++i)
                second[i] = 50 + i;
            version = Version(list);
            mesh.SetTriangles(new int[] { 2, 1, 0, 0, 1, 2 }, 0);
            mesh.GetIndices(list, 0);
            int[] third = ListItems(list);
            result += " | " + third.Length + " " + (object.ReferenceEquals(second, third) ? "kept" : "new") + " " + list.Count +
                      " v+" + (Version(list) - version) + ":";
            foreach (int value in third)
                result += " " + value;
            // Exactly as many as the backing array holds.
            mesh.SetTriangles(Range(12), 0);
            mesh.GetTriangles(list, 0);
            int[] fourth = ListItems(list);
            result += " | " + fourth.Length + " " + (object.ReferenceEquals(third, fourth) ? "kept" : "new") + " " + list.Count;
            return result;
        }

        // ResizeList on a list of 10 elements (its backing array) with counts beyond both ends.
        public static string ResizeList()
        {
            List<int> list = new List<int>(10);
            string result = "";
            foreach (int count in new int[] { 4, 10, 11, 100, -5, int.MinValue, int.MaxValue })
            {
                Call(null, "ResizeList", list, count);
                result += list.Count + " ";
            }
            Call(null, "ResizeList", null, 3);
            return result + (Call(null, "ExtractArrayFromList", (object)null) == null ? "null" : "array");
        }

        // HasChannel and PrintErrorCantAccessMesh across the channel numbers and beyond.
        public static string Channels(Mesh mesh)
        {
            MakeTriangle(mesh);
            string result = "";
            foreach (int channel in new int[] { -2, -1, 0, 1, 7, 8, 100 })
            {
                result += Call(mesh, "HasChannel", channel) + " ";
                Call(mesh, "PrintErrorCantAccessMesh", channel);
            }
            return result;
        }

        static Color RGBA(float r, float g, float b, float a)
        {
            return new Color { r = r, g = g, b = b, a = a };
        }

        // Three vertices with colours set as Color, or as Color32, then five: each vertex's colour
        // as colors reads it, then as colors32 reads it.
        public static string GrownColours(Mesh mesh, bool asColor32)
        {
            mesh.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0) };
            if (asColor32)
            {
                Color32 red = new Color32 { r = 255, g = 0, b = 0, a = 255 };
                mesh.colors32 = new Color32[] { red, red, red };
            }
            else
                mesh.colors = new Color[] { RGBA(1, 0, 0, 1), RGBA(1, 0, 0, 1), RGBA(1, 0, 0, 1) };
            mesh.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 2, 0) };
            string result = "";
            foreach (Color colour in mesh.colors)
                result += colour.r + " " + colour.g + " " + colour.b + " " + colour.a + ", ";
            result += "|";
            foreach (Color32 colour in mesh.colors32)
                result += " " + colour.r + " " + colour.g + " " + colour.b + " " + colour.a + ",";
            return result;
        }

        // A short and a long array for the filling channel read, and the allocating one with
        // dimensions 4, 1 and 5.
        public static string ChannelArrays(Mesh mesh)
        {
            mesh.vertices = new Vector3[] { V(1, 2, 3), V(4, 5, 6) };
            Vector3[] shorter = new Vector3[] { V(9, 9, 9) };
            Call(mesh, "GetArrayFromChannelImpl", 0, 0, 3, shorter);
            Vector3[] longer = new Vector3[3];
            longer[2] = V(7, 7, 7);
            Call(mesh, "GetArrayFromChannelImpl", 0, 0, 3, longer);
            Vector4[] wide = (Vector4[])Call(mesh, "GetAllocArrayFromChannelImpl", 0, 0, 4);
            return shorter[0].x + " | " + longer[0].x + " " + longer[1].z + " " + longer[2].x + " | " + wide.Length + " " +
                   wide[1].y + " " + wide[1].w + " " + (Call(mesh, "GetAllocArrayFromChannelImpl", 0, 0, 1) == null) + " " +
                   (Call(mesh, "GetAllocArrayFromChannelImpl", 0, 0, 5) == null);
        }

        // Frames 0.5 and 1.0 under one name, then 0.75; the names found.
        public static string BlendShapes(Mesh mesh)
        {
            MakeTriangle(mesh);
            Vector3[] deltas = new Vector3[] { V(1, 0, 0), V(0, 0, 0), V(0, 0, 0) };
            mesh.AddBlendShapeFrame("smile", 0.5f, deltas, null, null);
            mesh.AddBlendShapeFrame("smile", 1.0f, deltas, null, null);
            string late = Outcome(() => mesh.AddBlendShapeFrame("smile", 0.75f, deltas, null, null));
            mesh.AddBlendShapeFrame("frown", 1.0f, new Vector3[3], null, null);
            string earlier = Outcome(() => mesh.AddBlendShapeFrame("smile", 2.0f, deltas, null, null));
            string shortNormals = Outcome(() => mesh.AddBlendShapeFrame("frown", 2.0f, deltas, new Vector3[0], null));
            Vector3[] read = new Vector3[3];
            read[1] = V(5, 5, 5);
            mesh.GetBlendShapeFrameVertices(1, 0, read, null, null);
            return mesh.blendShapeCount + " " + mesh.GetBlendShapeFrameCount(0) + " " + mesh.GetBlendShapeFrameWeight(0, 1) + " " +
                   mesh.GetBlendShapeName(1) + " " + mesh.GetBlendShapeIndex("frown") + " " + mesh.GetBlendShapeIndex("absent") +
                   " " + read[1].x + " | " + late + " | " + earlier + " | " + shortNormals + " | " +
                   Outcome(() => mesh.GetBlendShapeFrameWeight(0, 2)) + " | " + Outcome(() => mesh.GetBlendShapeName(2));
        }

        static CombineInstance Instance(int instanceID)
        {
            object boxed = new CombineInstance();
            typeof(CombineInstance).GetField("m_MeshInstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, instanceID);
            CombineInstance instance = (CombineInstance)boxed;
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1;
            instance.transform = identity;
            return instance;
        }

        // What a destroyed mesh answers, many times over, to a combine of three inputs and to a
        // name lookup: the natives convert those arguments before they refuse.
        public static string RefusedConversions(Mesh destroyed, Mesh input, int count)
        {
            MakeTriangle(input);
            CombineInstance[] inputs = new CombineInstance[] { Instance(input.GetInstanceID()), Instance(input.GetInstanceID()),
                                                               Instance(input.GetInstanceID()) };
            string combine = "";
            string lookup = "";
            for (int i = 0; i < count; ++i)
            {
                combine = Outcome(() => destroyed.CombineMeshes(inputs));
                lookup = Outcome(() => destroyed.GetBlendShapeIndex("a name longer than any short-string buffer holds"));
            }
            return combine + " " + lookup;
        }

        // Two triangles combined into the target, merged or each its own submesh: the submesh count.
        public static int CombineMerging(Mesh target, Mesh first, Mesh second, bool merge)
        {
            MakeTriangle(first);
            MakeTriangle(second);
            target.CombineMeshes(new CombineInstance[] { Instance(first.GetInstanceID()), Instance(second.GetInstanceID()) }, merge);
            return target.subMeshCount;
        }

        // Two triangles and whatever the id names in between, merged into the target.
        public static string Combine(Mesh target, Mesh first, int otherID, Mesh second)
        {
            MakeTriangle(first);
            MakeTriangle(second);
            target.CombineMeshes(new CombineInstance[] { Instance(first.GetInstanceID()), Instance(otherID), Instance(second.GetInstanceID()) });
            return target.vertexCount + " " + target.triangles.Length;
        }
    }
}
