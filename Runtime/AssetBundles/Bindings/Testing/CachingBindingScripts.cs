// What the Caching binding tests run on the real runtime, in a process whose user cache folder is
// a fresh one: the figures and settings of the current cache, the fixed answers of the former
// per-URL members, the list of caches and the cleaning of caches, each as a line of text.
using System;
using System.Collections.Generic;
using ZanthEngine;

namespace ZanthTests
{
    public static class CachingBindingScripts
    {
        public static string Figures()
        {
            List<string> lines = new List<string>();
            lines.Add("ready=" + Caching.ready);
            lines.Add("enabled=" + Caching.enabled + " compressionEnabled=" + Caching.compressionEnabled);
            lines.Add("maximum=" + Caching.maximumAvailableDiskSpace);
            lines.Add("occupied=" + Caching.spaceOccupied + " used=" + Caching.spaceUsed);
            lines.Add("free=" + Caching.spaceFree + " available=" + Caching.spaceAvailable);
            Caching.maximumAvailableDiskSpace = 100;
            lines.Add("below: maximum=" + Caching.maximumAvailableDiskSpace + " free=" + Caching.spaceFree +
                      " available=" + Caching.spaceAvailable + " occupied=" + Caching.spaceOccupied);
            Caching.maximumAvailableDiskSpace = Caching.spaceOccupied;
            lines.Add("equal: free=" + Caching.spaceFree);
            Caching.maximumAvailableDiskSpace = Caching.spaceOccupied + 10;
            lines.Add("above: free=" + Caching.spaceFree + " available=" + Caching.spaceAvailable);
            lines.Add("delay=" + Caching.expirationDelay);
            Caching.expirationDelay = 20000000;
            lines.Add("too long: delay=" + Caching.expirationDelay);
            Caching.expirationDelay = 100;
            lines.Add("short: delay=" + Caching.expirationDelay);
            Caching.enabled = false;
            Caching.compressionEnabled = false;
            lines.Add("cleared: enabled=" + Caching.enabled + " compressionEnabled=" + Caching.compressionEnabled);
            Caching.enabled = true;
            Caching.compressionEnabled = true;
            lines.Add("set: enabled=" + Caching.enabled + " compressionEnabled=" + Caching.compressionEnabled);
            lines.Add("version=" + Caching.GetVersionFromCache("http://host/hero.bundle") + " " + Caching.GetVersionFromCache(null));
            lines.Add("delete=" + Caching.DeleteFromCache("http://host/hero.bundle") + " " + Caching.DeleteFromCache(null));
            return string.Join("\n", lines.ToArray());
        }

        public static string Index()
        {
            List<string> lines = new List<string>();
            foreach (CacheIndex cache in Caching.index)
                lines.Add(cache.name + ":" + cache.bytesUsed + ":" + cache.expires);
            lines.Sort(string.CompareOrdinal);
            return string.Join("\n", lines.ToArray());
        }

        // The version queries through their public members, the version made from four words.
        public static string Versions(string url)
        {
            Hash128 zero = new Hash128(0, 0, 0, 0);
            Hash128 other = new Hash128(0, 7, 0, 0);
            List<string> lines = new List<string>();
            lines.Add("zero cached=" + Caching.IsVersionCached(url, zero));
            lines.Add("other cached=" + Caching.IsVersionCached(url, other));
            lines.Add("other marked=" + Caching.MarkAsUsed(url, other));
            lines.Add("zero marked=" + Caching.MarkAsUsed(url, zero));
            return string.Join("\n", lines.ToArray());
        }

        public static string CleanNamed(string name)
        {
            return Caching.CleanNamedCache(name).ToString();
        }

        public static string Clean()
        {
            return Caching.CleanCache().ToString();
        }
    }
}
