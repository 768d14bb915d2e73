// The managed side of every engine object. Its first field holds the address of the native object
// (zero once that object is destroyed); native code finds the field's offset when the assembly
// loads, so nothing here may come before it.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        internal IntPtr m_CachedPtr;

        public override int GetHashCode()
        {
            return m_CachedPtr.GetHashCode();
        }

        public override bool Equals(object other)
        {
            Object that = other as Object;
            return that != null && that.m_CachedPtr == m_CachedPtr;
        }
    }
}
