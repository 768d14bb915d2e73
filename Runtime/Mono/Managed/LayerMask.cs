// A set of the 32 layers as one bit each (bit n for layer n), interchangeable with the int that the
// physics and camera queries take: `LayerMask all = ~0;` and a mask handed to Physics.Raycast both
// compile. The layer names come from the tag manager through the bindings of area 2.
namespace ZanthEngine
{
    public partial struct LayerMask
    {
        public int value
        {
            get { return m_Mask; }
            set { m_Mask = value; }
        }

        public static implicit operator int(LayerMask mask)
        {
            return mask.m_Mask;
        }

        public static implicit operator LayerMask(int intVal)
        {
            LayerMask mask;
            mask.m_Mask = intVal;
            return mask;
        }

        // The mask of the named layers; a name no layer has adds nothing, and a null list gives 0.
        public static int GetMask(params string[] layerNames)
        {
            if (layerNames == null)
                return 0;
            int mask = 0;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << layer;
            }
            return mask;
        }
    }
}
