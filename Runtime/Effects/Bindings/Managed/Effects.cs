// The effect components as scripts see them beside their generated externs: the lens flare's
// colour over the natives that take it by address.
namespace ZanthEngine
{
    public sealed partial class LensFlare : Behaviour
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }
    }

    public sealed partial class Projector : Behaviour {}
}

namespace ZanthEngine
{
    public enum LineTextureMode { Stretch = 0, Tile = 1 }

    public sealed partial class LineRenderer : Renderer
    {
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Color endColor
        {
            get { Color value; INTERNAL_get_endColor(out value); return value; }
            set { INTERNAL_set_endColor(ref value); }
        }

        public void SetPosition(int index, Vector3 position) { INTERNAL_CALL_SetPosition(this, index, ref position); }

        public Vector3 GetPosition(int index)
        {
            Vector3 value;
            INTERNAL_CALL_GetPosition(this, index, out value);
            return value;
        }
    }

    public sealed partial class TrailRenderer : Renderer
    {
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Color endColor
        {
            get { Color value; INTERNAL_get_endColor(out value); return value; }
            set { INTERNAL_set_endColor(ref value); }
        }
    }
}

namespace ZanthEngine
{
    public sealed partial class BillboardAsset : Object
    {
        public BillboardAsset() { Internal_Create(this); }

        public void GetImageTexCoords(System.Collections.Generic.List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new System.ArgumentNullException("imageTexCoords");
            GetImageTexCoordsInternal(imageTexCoords);
        }

        public void SetImageTexCoords(System.Collections.Generic.List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new System.ArgumentNullException("imageTexCoords");
            SetImageTexCoordsInternalList(imageTexCoords);
        }

        public void GetVertices(System.Collections.Generic.List<Vector2> vertices)
        {
            if (vertices == null)
                throw new System.ArgumentNullException("vertices");
            GetVerticesInternal(vertices);
        }

        public void SetVertices(System.Collections.Generic.List<Vector2> vertices)
        {
            if (vertices == null)
                throw new System.ArgumentNullException("vertices");
            SetVerticesInternalList(vertices);
        }

        public void GetIndices(System.Collections.Generic.List<ushort> indices)
        {
            if (indices == null)
                throw new System.ArgumentNullException("indices");
            GetIndicesInternal(indices);
        }

        public void SetIndices(System.Collections.Generic.List<ushort> indices)
        {
            if (indices == null)
                throw new System.ArgumentNullException("indices");
            SetIndicesInternalList(indices);
        }
    }

    public sealed partial class BillboardRenderer : Renderer {}
}
