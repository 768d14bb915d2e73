// Scripts that drive the procedural material bindings and answer in text: what each guarded member
// of a frozen material raises, and a few values through the unfrozen bindings.
using System;
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    public static class ProceduralMaterialCalls
    {
        static string Outcome(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ":" + exception.Message;
            }
        }

        // One line per member with a frozen check, in the area's order.
        public static string EveryGuardedMember(ProceduralMaterial material)
        {
            List<string> outcomes = new List<string>();
            outcomes.Add(Outcome(() => material.SetProceduralBoolean("a", true)));
            outcomes.Add(Outcome(() => material.SetProceduralFloat("a", 1.0f)));
            outcomes.Add(Outcome(() => material.SetProceduralVector("a", new Vector4 { x = 1, y = 2, z = 3, w = 4 })));
            outcomes.Add(Outcome(() => material.SetProceduralColor("a", new Color { r = 1, g = 0, b = 0, a = 1 })));
            outcomes.Add(Outcome(() => material.SetProceduralEnum("a", 0)));
            outcomes.Add(Outcome(() => material.SetProceduralTexture("a", null)));
            outcomes.Add(Outcome(() => material.CacheProceduralProperty("a", true)));
            outcomes.Add(Outcome(() => material.ClearCache()));
            outcomes.Add(Outcome(() => material.cacheSize = 1));
            outcomes.Add(Outcome(() => material.animationUpdateRate = 5));
            outcomes.Add(Outcome(() => material.RebuildTextures()));
            outcomes.Add(Outcome(() => material.RebuildTexturesImmediately()));
            outcomes.Add(Outcome(() => material.isLoadTimeGenerated = true));
            outcomes.Add(Outcome(() => material.preset = "formatversion=\"1.0\""));
            outcomes.Add(Outcome(() => material.isReadable = true));
            return string.Join("\n", outcomes.ToArray());
        }

        // The reading members still answer on a frozen material.
        public static string Readings(ProceduralMaterial material)
        {
            return material.isFrozen + "|" + material.GetProceduralFloat("a").ToString("R", CultureInfo.InvariantCulture) + "|" +
                   material.HasProceduralProperty("a") + "|" + material.animationUpdateRate + "|" + material.cacheSize + "|" +
                   material.loadingBehavior + "|" + ProceduralMaterial.isSupported;
        }

        public static string SetAndRead(ProceduralMaterial material)
        {
            material.SetProceduralFloat("a", 0.5f);
            material.SetProceduralVector("v", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            material.animationUpdateRate = -3;
            material.isReadable = true;
            Vector4 v = material.GetProceduralVector("v");
            return material.GetProceduralFloat("a").ToString("R", CultureInfo.InvariantCulture) + "|" + v.x + "," + v.y + "," + v.z + "," + v.w +
                   "|" + material.animationUpdateRate + "|" + material.isReadable + "|" + material.isFrozen;
        }

        // Input "t" set to the texture and then to none, read back after each.
        public static string SetTextureAndRead(ProceduralMaterial material, Texture texture)
        {
            material.SetProceduralTexture("t", texture);
            bool same = material.GetProceduralTexture("t") == texture;
            material.SetProceduralTexture("t", null);
            return same + "|" + (material.GetProceduralTexture("t") == null);
        }

        // A generated texture's members, with its first pixel's red and its last pixel's alpha.
        public static string TextureReadings(ProceduralTexture texture)
        {
            Color32[] pixels = texture.GetPixels32();
            return texture.GetProceduralOutputType() + "|" + texture.hasAlpha + "|" + texture.HasBeenGenerated() + "|" +
                   (int)texture.format + "|" + (texture.GetProceduralMaterial() != null) + "|" + pixels.Length + "|" +
                   pixels[0].r + "," + pixels[pixels.Length - 1].a;
        }

        // Each input's description as name/label/group/type/hasRange/minimum/maximum/step/options/labels.
        public static string Descriptions(ProceduralMaterial material)
        {
            List<string> lines = new List<string>();
            foreach (ProceduralPropertyDescription d in material.GetProceduralPropertyDescriptions())
            {
                lines.Add(d.name + "/" + d.label + "/" + d.group + "/" + d.type + "/" + d.hasRange + "/" +
                          d.minimum.ToString("R", CultureInfo.InvariantCulture) + "/" +
                          d.maximum.ToString("R", CultureInfo.InvariantCulture) + "/" +
                          d.step.ToString("R", CultureInfo.InvariantCulture) + "/" + string.Join(",", d.enumOptions) + "/" +
                          string.Join(",", d.componentLabels));
            }
            return string.Join(";", lines.ToArray());
        }

        // The generated textures' names, "null" for a record without one.
        public static string GeneratedTextures(ProceduralMaterial material)
        {
            List<string> names = new List<string>();
            foreach (Texture texture in material.GetGeneratedTextures())
                names.Add(texture != null ? texture.name + ":" + (texture is ProceduralTexture) : "null");
            return names.Count + "|" + string.Join(",", names.ToArray());
        }

        public static string Freeze(ProceduralMaterial material)
        {
            material.FreezeAndReleaseSourceData();
            material.FreezeAndReleaseSourceData();
            return material.isFrozen.ToString();
        }
    }
}
