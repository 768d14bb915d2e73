// Asset bundles as scripts see them: the loaded bundle, its two requests, the manifest that
// describes a set of bundles and the static Caching class over the bundle cache. The bound members
// come from the binding manifests of areas 5 (AssetBundle and its requests), 6 (AssetBundleManifest)
// and 7 (Caching); what is here only turns them into properties and overloads.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public sealed partial class AssetBundle : Object
    {
        AssetBundle() {}

        public Object mainAsset
        {
            get { return get_mainAsset(this); }
        }

        public bool isStreamedSceneAssetBundle
        {
            get { return get_isStreamedSceneAssetBundle(this); }
        }

        public static AssetBundle LoadFromFile(string path)
        {
            return LoadFromFile(path, 0, 0);
        }

        public static AssetBundleCreateRequest LoadFromFileAsync(string path)
        {
            return LoadFromFileAsync(path, 0, 0);
        }

        public static AssetBundle LoadFromMemory(byte[] binary)
        {
            return LoadFromMemory(binary, 0);
        }

        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary)
        {
            return LoadFromMemoryAsync(binary, 0);
        }

        public Object LoadAsset(string name)
        {
            return LoadAsset_Internal(name, typeof(Object));
        }

        public Object LoadAsset(string name, Type type)
        {
            return LoadAsset_Internal(name, type);
        }

        public T LoadAsset<T>(string name) where T : Object
        {
            return (T)LoadAsset_Internal(name, typeof(T));
        }

        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            return LoadAssetAsync_Internal(name, type);
        }

        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            return LoadAssetWithSubAssets_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }

        // Every asset of the bundle: the empty name takes the whole container.
        public Object[] LoadAllAssets(Type type)
        {
            return LoadAssetWithSubAssets_Internal("", type);
        }

        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }
    }

    // A bundle's asset load in progress; m_Ptr (AsyncOperation) holds the native request.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
        AssetBundleRequest() {}

        public Object asset
        {
            get { return get_asset(this); }
        }

        public Object[] allAssets
        {
            get { return get_allAssets(this); }
        }
    }

    // A bundle load in progress; reading assetBundle waits for it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
        AssetBundleCreateRequest() {}

        public AssetBundle assetBundle
        {
            get { return get_assetBundle(this); }
        }
    }

    public sealed partial class AssetBundleManifest : Object
    {
        AssetBundleManifest() {}

        // The 16 hash bytes as four words, in memory order.
        internal BundleHashWords GetAssetBundleHashWords(string assetBundleName)
        {
            BundleHashWords value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
        }
    }

    // The four 32-bit words of a 128-bit bundle version as native code reads and writes them. A
    // stand-in for the managed Hash128 in the bindings of this file until that value type exists;
    // its members that take or give a Hash128 are added with it.
    [StructLayout(LayoutKind.Sequential)]
    internal struct BundleHashWords
    {
        internal uint m_u32_0;
        internal uint m_u32_1;
        internal uint m_u32_2;
        internal uint m_u32_3;

        internal BundleHashWords(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }
    }

    // One cache of the bundle cache: its folder name, the bytes its index counts and when it
    // expires (seconds since 1970).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    public sealed partial class Caching
    {
        Caching() {}

        internal static bool IsVersionCachedWords(string url, BundleHashWords version)
        {
            return INTERNAL_CALL_IsVersionCached(url, ref version);
        }

        internal static bool MarkAsUsedWords(string url, BundleHashWords version)
        {
            return INTERNAL_CALL_MarkAsUsed(url, ref version);
        }
    }
}
