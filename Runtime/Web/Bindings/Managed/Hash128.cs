// The 128-bit version hash that asset bundles and the bundle cache use, as scripts hold it: four
// 32-bit words, the 16 bytes in memory order, exactly as native code reads and writes them. Also the
// two small native services scripts reach beside it: a line to the player log and the global event
// queue (there is none). The bound members come from the binding manifest of area 58.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Hash128
    {
        uint m_u32_0;
        uint m_u32_1;
        uint m_u32_2;
        uint m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3)
        {
            m_u32_0 = u32_0;
            m_u32_1 = u32_1;
            m_u32_2 = u32_2;
            m_u32_3 = u32_3;
        }

        // 32 lower-case hex digits, two per byte in memory order.
        public override string ToString()
        {
            return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3);
        }

        // Never fails: characters that are no hex digits count as 0, missing bytes stay 0.
        public static Hash128 Parse(string hashString)
        {
            Hash128 value;
            INTERNAL_CALL_Parse(hashString, out value);
            return value;
        }

        public static bool operator==(Hash128 a, Hash128 b)
        {
            return a.m_u32_0 == b.m_u32_0 && a.m_u32_1 == b.m_u32_1 && a.m_u32_2 == b.m_u32_2 && a.m_u32_3 == b.m_u32_3;
        }

        public static bool operator!=(Hash128 a, Hash128 b)
        {
            return !(a == b);
        }

        public override bool Equals(object other)
        {
            return other is Hash128 && this == (Hash128)other;
        }

        public override int GetHashCode()
        {
            return (int)(m_u32_0 ^ m_u32_1 ^ m_u32_2 ^ m_u32_3);
        }
    }

    public sealed partial class ZanthLogWriter
    {
    }

    public sealed partial class ZanthEventQueueSystem
    {
        // Always zero: the player has no global event queue.
        public static IntPtr GetGlobalEventQueue()
        {
            IntPtr value;
            INTERNAL_CALL_GetGlobalEventQueue(out value);
            return value;
        }
    }
}
