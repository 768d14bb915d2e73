// The camera's managed side beside its generated externs: the enumerations scripts pass, and the
// properties and methods that wrap the natives taking value types by address.
using System;

namespace ZanthEngine
{
    public enum RenderingPath
    {
        UsePlayerSettings = -1,
        VertexLit = 0,
        Forward = 1,
        DeferredLighting = 2,
        DeferredShading = 3,
    }

    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    public enum OpaqueSortMode
    {
        Default = 0,
        FrontToBack = 1,
        NoDistanceSort = 2,
    }

    public enum TransparencySortMode
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2,
    }

    public enum CameraType
    {
        Game = 1,
        SceneView = 2,
        Preview = 4,
        VR = 8,
    }

    [Flags]
    public enum StereoTargetEyeMask
    {
        None = 0,
        Left = 1,
        Right = 2,
        Both = 3,
    }

    [Flags]
    public enum DepthTextureMode
    {
        None = 0,
        Depth = 1,
        DepthNormals = 2,
        MotionVectors = 4,
    }

    public partial class Camera : Behaviour
    {
        public enum StereoscopicEye
        {
            Left = 0,
            Right = 1,
        }

        public enum MonoOrStereoscopicEye
        {
            Left = 0,
            Right = 1,
            Mono = 2,
        }

        public Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public Matrix4x4 cameraToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cameraToWorldMatrix(out value); return value; }
        }

        public Matrix4x4 worldToCameraMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToCameraMatrix(out value); return value; }
            set { INTERNAL_set_worldToCameraMatrix(ref value); }
        }

        public Matrix4x4 projectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_projectionMatrix(out value); return value; }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }

        public Matrix4x4 nonJitteredProjectionMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_nonJitteredProjectionMatrix(out value); return value; }
            set { INTERNAL_set_nonJitteredProjectionMatrix(ref value); }
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }

        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(this); }

        public Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetStereoViewMatrix(this, eye, out value);
            return value;
        }

        public Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetStereoProjectionMatrix(this, eye, out value);
            return value;
        }

        public void SetStereoViewMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix)
        {
            INTERNAL_CALL_SetStereoViewMatrices(this, ref leftMatrix, ref rightMatrix);
        }

        public void SetStereoViewMatrix(StereoscopicEye eye, Matrix4x4 matrix)
        {
            INTERNAL_CALL_SetStereoViewMatrix(this, eye, ref matrix);
        }

        public void SetStereoProjectionMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix)
        {
            INTERNAL_CALL_SetStereoProjectionMatrices(this, ref leftMatrix, ref rightMatrix);
        }

        public void SetStereoProjectionMatrix(StereoscopicEye eye, Matrix4x4 matrix)
        {
            INTERNAL_CALL_SetStereoProjectionMatrix(this, eye, ref matrix);
        }

        public void CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, Vector3[] outCorners)
        {
            INTERNAL_CALL_CalculateFrustumCornersInternal(this, ref viewport, z, eye, outCorners);
        }

        public Vector3 WorldToScreenPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_WorldToScreenPoint(this, ref position, out value);
            return value;
        }

        public Vector3 WorldToViewportPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_WorldToViewportPoint(this, ref position, out value);
            return value;
        }

        public Vector3 ViewportToWorldPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out value);
            return value;
        }
    

        public Matrix4x4 cullingMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_cullingMatrix(out value); return value; }
            set { INTERNAL_set_cullingMatrix(ref value); }
        }

        public void ResetCullingMatrix() { INTERNAL_CALL_ResetCullingMatrix(this); }
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }

        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane)
        {
            Matrix4x4 value;
            INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out value);
            return value;
        }

        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer);
        }

        public Ray ScreenPointToRay(Vector3 position)
        {
            Ray value;
            INTERNAL_CALL_ScreenPointToRay(this, ref position, out value);
            return value;
        }

        public Ray ViewportPointToRay(Vector3 position)
        {
            Ray value;
            INTERNAL_CALL_ViewportPointToRay(this, ref position, out value);
            return value;
        }

        public Vector3 ViewportToScreenPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out value);
            return value;
        }

        public Vector3 ScreenToViewportPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out value);
            return value;
        }

        public Vector3 ScreenToWorldPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out value);
            return value;
        }

        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
            set { INTERNAL_set_rect(ref value); }
        }

        public Rect pixelRect
        {
            get { Rect value; INTERNAL_get_pixelRect(out value); return value; }
            set { INTERNAL_set_pixelRect(ref value); }
        }

        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer);
        }

        // Every face (mask 63) unless the mask names some.
        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }

        // What event code casts through the camera: the object under the ray in 3D or in 2D, or
        // null. The layer mask comes from the camera; the argument is kept for the callers.
        internal GameObject RaycastTry(Ray ray, float distance, int layerMask, int queryTriggerInteraction)
        {
            return INTERNAL_CALL_RaycastTry(this, ref ray, distance, layerMask, queryTriggerInteraction);
        }

        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask)
        {
            return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance, layerMask);
        }
    }
}

namespace ZanthEngine.Rendering
{
    // The points of a camera's render where its command buffers run.
    public enum CameraEvent
    {
        BeforeDepthTexture = 0,
        AfterDepthTexture = 1,
        BeforeDepthNormalsTexture = 2,
        AfterDepthNormalsTexture = 3,
        BeforeGBuffer = 4,
        AfterGBuffer = 5,
        BeforeLighting = 6,
        AfterLighting = 7,
        BeforeFinalPass = 8,
        AfterFinalPass = 9,
        BeforeForwardOpaque = 10,
        AfterForwardOpaque = 11,
        BeforeImageEffectsOpaque = 12,
        AfterImageEffectsOpaque = 13,
        BeforeSkybox = 14,
        AfterSkybox = 15,
        BeforeForwardAlpha = 16,
        AfterForwardAlpha = 17,
        BeforeImageEffects = 18,
        AfterImageEffects = 19,
        AfterEverything = 20,
        BeforeReflections = 21,
        AfterReflections = 22,
    }
}
