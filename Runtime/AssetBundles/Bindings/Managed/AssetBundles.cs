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

        public AssetBundleRequest LoadAssetAsync<T>(string name)
        {
            return LoadAssetAsync_Internal(name, typeof(T));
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

        // Every asset of the bundle of type T, in an array of T.
        public T[] LoadAllAssets<T>() where T : Object
        {
            Object[] assets = LoadAllAssets(typeof(T));
            T[] typed = new T[assets.Length];
            for (int i = 0; i < assets.Length; ++i)
                typed[i] = (T)assets[i];
            return typed;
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

        // All zero for a name the manifest does not list (after a warning).
        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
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

        // An all-zero version names the entry by the URL's file name alone.
        public static bool IsVersionCached(string url, Hash128 hash)
        {
            return INTERNAL_CALL_IsVersionCached(url, ref hash);
        }

        // Stores the time of use in the entry's info file; false when the version is not cached.
        public static bool MarkAsUsed(string url, Hash128 hash)
        {
            return INTERNAL_CALL_MarkAsUsed(url, ref hash);
        }
    }
}
