// Scripts that drive the billboard bindings and answer in text; the native test supplies the camera
// and the property block's sheet and reads the sheet afterwards.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class BillboardCalls
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static Vector2 V2(float x, float y)
        {
            Vector2 v;
            v.x = x;
            v.y = y;
            return v;
        }

        static Vector4 V4(float x, float y, float z, float w)
        {
            Vector4 v;
            v.x = x;
            v.y = y;
            v.z = z;
            v.w = w;
            return v;
        }

        static string Outcome(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (ArgumentNullException e)
            {
                return e.GetType().Name + ":" + e.ParamName;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        // A new asset's settings and counts, then the same after writes, arrays and lists.
        public static string RoundTrip()
        {
            BillboardAsset asset = new BillboardAsset();
            string fresh = F(asset.width) + "|" + F(asset.height) + "|" + F(asset.bottom) + "|" + asset.imageCount + "|" +
                           asset.vertexCount + "|" + asset.indexCount + "|" + (asset.material == null);
            asset.width = 2.5f;
            asset.height = -1.0f;
            asset.bottom = float.NaN;
            asset.SetVertices(new Vector2[] { V2(0.0f, 0.0f), V2(1.0f, 0.5f), V2(0.25f, 1.0f) });
            asset.SetIndices(new List<ushort> { 0, 1, 2, 2, 1, 7 });
            asset.SetImageTexCoords(new Vector4[] { V4(0.0f, 0.0f, 0.5f, 0.5f), V4(0.5f, 0.0f, 0.5f, -0.5f) });
            Vector2[] vertices = asset.GetVertices();
            List<ushort> indices = new List<ushort>();
            asset.GetIndices(indices);
            List<Vector4> coords = new List<Vector4>();
            asset.GetImageTexCoords(coords);
            string after = F(asset.width) + "|" + F(asset.height) + "|" + F(asset.bottom) + "|" + asset.imageCount + "|" +
                           asset.vertexCount + "|" + asset.indexCount + "|" + F(vertices[1].x) + "," + F(vertices[1].y) + "|" +
                           indices[5] + "|" + F(coords[1].w);
            ZanthEngine.Object.DestroyImmediate(asset);
            return fresh + " " + after;
        }

        // A list whose backing array is longer than the values keeps that array; a shorter one grows.
        public static string ListsKeepALongerBackingArray()
        {
            BillboardAsset asset = new BillboardAsset();
            asset.SetVertices(new Vector2[] { V2(1.0f, 2.0f), V2(3.0f, 4.0f) });
            List<Vector2> roomy = new List<Vector2>(16);
            roomy.Add(V2(9.0f, 9.0f));
            roomy.Add(V2(9.0f, 9.0f));
            roomy.Add(V2(9.0f, 9.0f));
            asset.GetVertices(roomy);
            List<Vector2> tight = new List<Vector2>();
            asset.GetVertices(tight);
            // A list's count, not its backing array's length, is what is stored.
            asset.SetVertices(roomy);
            string answer = roomy.Count + "|" + roomy.Capacity + "|" + F(roomy[1].y) + "|" + tight.Count + "|" +
                            F(tight[0].x) + "|" + asset.vertexCount;
            ZanthEngine.Object.DestroyImmediate(asset);
            return answer;
        }

        // The array setters test their argument before the asset; the rest raise for the destroyed asset.
        public static string OnADestroyedAsset()
        {
            BillboardAsset asset = new BillboardAsset();
            ZanthEngine.Object.DestroyImmediate(asset);
            List<string> outcomes = new List<string>();
            outcomes.Add(Outcome(() => asset.SetVertices((Vector2[])null)));
            outcomes.Add(Outcome(() => asset.SetIndices((ushort[])null)));
            outcomes.Add(Outcome(() => asset.SetImageTexCoords((Vector4[])null)));
            outcomes.Add(Outcome(() => asset.SetVertices(new Vector2[1])));
            outcomes.Add(Outcome(() => asset.SetVertices(new List<Vector2>())));
            outcomes.Add(Outcome(() => { float w = asset.width; }));
            outcomes.Add(Outcome(() => asset.MakeMaterialProperties(null, null)));
            return string.Join(" ", outcomes.ToArray());
        }

        // The camera is tested before the property block.
        public static string MakeWithoutCameraOrBlock(MaterialPropertyBlock block)
        {
            BillboardAsset asset = new BillboardAsset();
            string answer = Outcome(() => asset.MakeMaterialProperties(null, null)) + " " +
                            Outcome(() => asset.MakeMaterialProperties(block, null));
            ZanthEngine.Object.DestroyImmediate(asset);
            return answer;
        }

        public static string Make(MaterialPropertyBlock block, Camera camera)
        {
            BillboardAsset asset = new BillboardAsset();
            asset.width = 3.0f;
            asset.height = 4.0f;
            asset.bottom = -0.5f;
            asset.SetImageTexCoords(new Vector4[] { V4(0.0f, 0.0f, 0.5f, 0.5f), V4(0.5f, 0.0f, 0.5f, 0.5f),
                                                    V4(0.0f, 0.5f, 0.5f, 0.5f), V4(0.5f, 0.5f, 0.5f, 0.5f) });
            string answer = Outcome(() => asset.MakeMaterialProperties(block, camera));
            ZanthEngine.Object.DestroyImmediate(asset);
            return answer;
        }

        public static string Renderer(BillboardRenderer renderer)
        {
            BillboardAsset asset = new BillboardAsset();
            string before = renderer.billboard == null ? "null" : "set";
            renderer.billboard = asset;
            string same = ReferenceEquals(renderer.billboard, asset) ? "same" : "other";
            ZanthEngine.Object.DestroyImmediate(asset);
            string after = renderer.billboard == null ? "null" : "set";
            renderer.billboard = null;
            return before + " " + same + " " + after;
        }
    }
}
