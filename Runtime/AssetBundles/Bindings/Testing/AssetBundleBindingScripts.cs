// What the asset-bundle and manifest binding tests run on the real runtime. The test program makes
// the bundles and manifests and hands their wrappers in; each entry answers a text the test compares
// with what it expects, so that a wrong exception, a wrong message or a wrong result all show.
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;
using Object = ZanthEngine.Object;

namespace ZanthTests
{
    // An object list as "[a,b]" (or "null"), each element as `describe` writes it.
    static class ObjectListText
    {
        public static string Describe(Object[] values, Func<Object, string> describe)
        {
            if (values == null)
                return "null";
            List<string> names = new List<string>();
            foreach (Object value in values)
                names.Add(describe(value));
            return "[" + string.Join(",", names.ToArray()) + "]";
        }
    }

    public static class AssetBundleBindingScripts
    {
        // "none" when the call raised nothing; "NRE" for a NullReferenceException without a message;
        // otherwise the exception's class and message.
        static string Outcome(Action call)
        {
            try
            {
                try
                {
                    call();
                }
                catch (TargetInvocationException wrapped)
                {
                    throw wrapped.InnerException;
                }
                return "none";
            }
            catch (NullReferenceException e)
            {
                return e.Message == "" ? "NRE" : "NRE:" + e.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static void Add(List<string> lines, string name, Action call)
        {
            lines.Add(name + "=" + Outcome(call));
        }

        static string Join(string[] names)
        {
            return names == null ? "null" : "[" + string.Join(",", names) + "]";
        }

        static string Describe(Object value)
        {
            return value == null ? "null" : value.name;
        }

        static string Describe(Object[] values)
        {
            return ObjectListText.Describe(values, Describe);
        }

        // A hash's four words in memory order, read from its fields.
        static string Words(Hash128 hash)
        {
            object boxed = hash;
            List<string> parts = new List<string>();
            foreach (string field in new string[] { "m_u32_0", "m_u32_1", "m_u32_2", "m_u32_3" })
            {
                uint value = (uint)typeof(Hash128).GetField(field, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(boxed);
                parts.Add(value.ToString("x8"));
            }
            return string.Join(" ", parts.ToArray());
        }

        // The public member, as scripts call it: the words and the text of the hash it gives.
        static string HashOf(AssetBundleManifest manifest, string name)
        {
            Hash128 hash = manifest.GetAssetBundleHash(name);
            return Words(hash) + " text " + hash.ToString();
        }

        // The internal binding itself, which the public member cannot reach with a null manifest.
        static string InternalHashOf(AssetBundleManifest manifest, string name)
        {
            MethodInfo method = typeof(AssetBundleManifest).GetMethod("INTERNAL_CALL_GetAssetBundleHash",
                                                                      BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = new object[] { manifest, name, null };
            method.Invoke(null, arguments);
            return Words((Hash128)arguments[2]);
        }

        // The queries in order: later ones see the entries earlier ones inserted.
        public static string ManifestQueries(AssetBundleManifest manifest)
        {
            List<string> lines = new List<string>();
            lines.Add("all=" + Join(manifest.GetAllAssetBundles()));
            lines.Add("variants=" + Join(manifest.GetAllAssetBundlesWithVariant()));
            lines.Add("direct A=" + Join(manifest.GetDirectDependencies("A")));
            lines.Add("every a=" + Join(manifest.GetAllDependencies("a")));
            lines.Add("every b=" + Join(manifest.GetAllDependencies("b")));
            lines.Add("all again=" + Join(manifest.GetAllAssetBundles()));
            lines.Add("direct null=" + Join(manifest.GetDirectDependencies(null)));
            lines.Add("direct unknown=" + Join(manifest.GetDirectDependencies("unknown")));
            lines.Add("hash a=" + HashOf(manifest, "a"));
            lines.Add("hash unknown=" + HashOf(manifest, "Unknown\\Name"));
            return string.Join("\n", lines.ToArray());
        }

        // Every binding on a manifest whose native object is gone (and the static one on null).
        public static string ManifestOnDestroyed(AssetBundleManifest dead)
        {
            List<string> lines = new List<string>();
            Add(lines, "GetAllAssetBundles", () => dead.GetAllAssetBundles());
            Add(lines, "GetAllAssetBundlesWithVariant", () => dead.GetAllAssetBundlesWithVariant());
            Add(lines, "GetAssetBundleHash", () => HashOf(dead, "a"));
            Add(lines, "GetAssetBundleHashOfNull", () => InternalHashOf(null, null));
            Add(lines, "GetDirectDependencies", () => dead.GetDirectDependencies("a"));
            Add(lines, "GetAllDependencies", () => dead.GetAllDependencies(null));
            return string.Join("\n", lines.ToArray());
        }

        // The queries and name loads of a bundle, as a text per call.
        public static string BundleCalls(AssetBundle bundle)
        {
            List<string> lines = new List<string>();
            lines.Add("isStreamedScene=" + bundle.isStreamedSceneAssetBundle);
            lines.Add("mainAsset=" + Describe(bundle.mainAsset));
            lines.Add("contains hero=" + bundle.Contains("HERO"));
            lines.Add("contains null=" + bundle.Contains(null));
            lines.Add("names=" + Join(bundle.GetAllAssetNames()));
            lines.Add("scenes=" + Join(bundle.GetAllScenePaths()));
            Add(lines, "LoadAsset", () => lines.Add("asset=" + Describe(bundle.LoadAsset("missing", typeof(Object)))));
            Add(lines, "LoadAssetAsync", () => bundle.LoadAssetAsync("missing", typeof(Object)));
            Add(lines, "LoadAssetWithSubAssets",
                () => lines.Add("subAssets=" + Describe(bundle.LoadAssetWithSubAssets("missing", typeof(Object)))));
            Add(lines, "LoadAssetWithSubAssetsAsync", () => bundle.LoadAssetWithSubAssetsAsync("missing", typeof(Object)));
            lines.Add("Load=" + Describe(bundle.Load("hero", typeof(Object))));
            lines.Add("LoadAsync=" + (bundle.LoadAsync("hero", typeof(Object)) == null ? "null" : "request"));
            lines.Add("LoadAll=" + Describe(bundle.LoadAll(typeof(Object))));
            return string.Join("\n", lines.ToArray());
        }

        // Every binding on a bundle whose native object is gone.
        public static string BundleOnDestroyed(AssetBundle dead)
        {
            List<string> lines = new List<string>();
            Add(lines, "get_mainAsset", () => Describe(dead.mainAsset));
            Add(lines, "get_isStreamedSceneAssetBundle", () => lines.Add(dead.isStreamedSceneAssetBundle.ToString()));
            Add(lines, "Contains", () => dead.Contains("a"));
            Add(lines, "LoadAsset_Internal", () => dead.LoadAsset("a", typeof(Object)));
            Add(lines, "LoadAssetAsync_Internal", () => dead.LoadAssetAsync("a", typeof(Object)));
            Add(lines, "LoadAssetWithSubAssets_Internal", () => dead.LoadAssetWithSubAssets("a", typeof(Object)));
            Add(lines, "LoadAssetWithSubAssetsAsync_Internal", () => dead.LoadAssetWithSubAssetsAsync("a", typeof(Object)));
            Add(lines, "GetAllAssetNames", () => dead.GetAllAssetNames());
            Add(lines, "GetAllScenePaths", () => dead.GetAllScenePaths());
            Add(lines, "Unload", () => dead.Unload(true));
            Add(lines, "Load", () => { if (dead.Load("a", typeof(Object)) != null) throw new Exception("an object"); });
            Add(lines, "LoadAsync", () => { if (dead.LoadAsync("a", null) != null) throw new Exception("a request"); });
            Add(lines, "LoadAll", () => { if (dead.LoadAll(null) != null) throw new Exception("objects"); });
            return string.Join("\n", lines.ToArray());
        }

        // The loads from bytes and files that give no bundle.
        public static string LoadsWithoutBundle(string missingPath)
        {
            List<string> lines = new List<string>();
            Add(lines, "LoadFromMemory null", () => lines.Add("bundle=" + Describe(AssetBundle.LoadFromMemory(null))));
            Add(lines, "LoadFromMemoryAsync null",
                () => lines.Add("request=" + (AssetBundle.LoadFromMemoryAsync(null) == null ? "null" : "made")));
            Add(lines, "LoadFromMemory junk", () => lines.Add("bundle=" + Describe(AssetBundle.LoadFromMemory(new byte[] { 1, 2, 3 }))));
            Add(lines, "LoadFromFile missing", () => lines.Add("bundle=" + Describe(AssetBundle.LoadFromFile(missingPath))));
            Add(lines, "LoadFromFileAsync missing", () =>
            {
                AssetBundleCreateRequest request = AssetBundle.LoadFromFileAsync(missingPath);
                lines.Add("request=" + (request == null ? "null" : "made"));
                lines.Add("request bundle=" + Describe(request.assetBundle));
            });
            return string.Join("\n", lines.ToArray());
        }

        // The request bindings on requests without a native operation.
        public static string RequestsWithoutOperation(AssetBundleRequest request, AssetBundleCreateRequest createRequest)
        {
            List<string> lines = new List<string>();
            Add(lines, "get_asset", () => Describe(request.asset));
            Add(lines, "get_allAssets", () => Describe(request.allAssets));
            Add(lines, "get_assetBundle", () => Describe(createRequest.assetBundle));
            Add(lines, "DisableCompatibilityChecks", () => createRequest.DisableCompatibilityChecks());
            Add(lines, "get_asset of null", () => Describe(request.GetType().GetMethod("get_asset", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] { null }) as Object));
            return string.Join("\n", lines.ToArray());
        }
    }
}

namespace ZanthTests
{
    // A bundle loaded from its bytes: the text assets "crate" and "barrel" under
    // "assets/crate.txt" and "assets/barrel.txt".
    public static class LoadedAssetBundleScripts
    {
        static string Describe(Object value)
        {
            TextAsset text = value as TextAsset;
            if (text != null)
                return text.name + "(" + text.text + ")";
            return value == null ? "null" : value.name;
        }

        static string Describe(Object[] values)
        {
            return ObjectListText.Describe(values, Describe);
        }

        public static string LoadsFromBytes(byte[] bytes)
        {
            List<string> lines = new List<string>();
            AssetBundle bundle = AssetBundle.LoadFromMemory(bytes);
            lines.Add("bundle=" + Describe(bundle));
            TextAsset crate = bundle.LoadAsset("CRATE", typeof(TextAsset)) as TextAsset;
            lines.Add("asset=" + Describe(crate));
            lines.Add("as a texture=" + Describe(bundle.LoadAsset("crate", typeof(Texture))));
            lines.Add("every asset=" + Describe(bundle.LoadAllAssets(typeof(TextAsset))));
            lines.Add("with sub-assets=" + Describe(bundle.LoadAssetWithSubAssets("assets/barrel.txt", typeof(Object))));
            AssetBundleRequest request = bundle.LoadAssetAsync("barrel", typeof(TextAsset));
            lines.Add("request asset=" + Describe(request.asset));
            AssetBundleRequest all = bundle.LoadAllAssetsAsync(typeof(Object));
            lines.Add("request all=" + Describe(all.allAssets));
            TextAsset[] texts = bundle.LoadAllAssets<TextAsset>();
            lines.Add("every text=" + Describe(texts) + " textures=" + bundle.LoadAllAssets<Texture>().Length);
            lines.Add("request text=" + Describe(bundle.LoadAssetAsync<TextAsset>("crate").asset) + " texture=" +
                      Describe(bundle.LoadAssetAsync<Texture>("crate").asset));
            lines.Add("names=" + string.Join(",", bundle.GetAllAssetNames()));
            bundle.Unload(true);
            lines.Add("crate after unload=" + (crate == null ? "gone" : "kept"));
            return string.Join("\n", lines.ToArray());
        }

        public static string LoadsFromBytesAsynchronously(byte[] bytes)
        {
            List<string> lines = new List<string>();
            AssetBundleCreateRequest created = AssetBundle.LoadFromMemoryAsync(bytes);
            created.DisableCompatibilityChecks();
            AssetBundle later = created.assetBundle;
            lines.Add("async bundle=" + Describe(later));
            Object barrel = later.LoadAsset("barrel", typeof(Object));
            lines.Add("async asset=" + Describe(barrel));
            // Without its assets: what was loaded from the bundle stays.
            later.Unload(false);
            lines.Add("barrel after unload=" + (barrel == null ? "gone" : Describe(barrel)));
            return string.Join("\n", lines.ToArray());
        }
    }
}
