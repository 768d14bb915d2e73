#ifndef ZANTH_VR_PLUGIN_INTERFACE_H
#define ZANTH_VR_PLUGIN_INTERFACE_H
/* The contract between the engine and every VR plug-in, built-in or loaded as a native plug-in.
 * Plug-ins are C and compile against this header alone. A plug-in describes its device with a
 * VRDeviceDescriptor, hands it to the engine through the VRPluginInterface table that the engine
 * publishes in the plug-in interface registry, and fills a VRDeviceInfo when the engine initialises
 * the device. Fields keep their order and widths; entry points are plain function pointers, so the
 * offsets follow the host's word size. Every entry may be null and is then skipped.
 *
 * Threads: every entry is called on the main thread except renderThreadEvent, which the graphics
 * device calls on the thread that owns it. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Eye texture layouts; the values form a mask. */
enum
{
    kVREyeTextureSeparate = 1,
    kVREyeTextureDoubleWide = 2,
    kVREyeTextureArray = 4
};

/* What the plug-in consumes as eye textures. */
typedef struct EyeTextureDesc
{
    int32_t supportedLayouts;   /* mask of the layouts above */
    uint32_t eyeWidth;          /* pixels at render scale 1; 0 follows the screen */
    uint32_t eyeHeight;
    int32_t colorFormat;        /* render texture colour format */
    int32_t ringSize;           /* texture sets in the plug-in's swap chain; 0 renders no eye textures */
    uint8_t alwaysCopy;
    uint8_t renderUnflipped;
    uint8_t allow16BitDepth;
    uint8_t noWidthAlignment;   /* double-wide eye widths stay unaligned */
} EyeTextureDesc;

/* One tracked node, as the node query fills it. */
typedef struct NodeRecord
{
    char name[64];              /* need not be terminated: the engine reads at most 64 bytes */
    float position[3];
    float rotation[4];          /* quaternion x, y, z, w */
} NodeRecord;

/* One controller, as the controller query fills it. An empty name ends the list. */
typedef struct ControllerRecord
{
    char name[64];
    float axes[28];             /* 255 or more: the axis has no value */
    uint8_t buttons[20];        /* 0 up, 1-254 down, 255 no value */
} ControllerRecord;

struct VRDeviceInfo;

/* The device information block: zeroed by the engine, filled by the descriptor's initialize. */
typedef struct VRDeviceInfo
{
    char modelName[64];         /* zeroed by the engine when the headset disappears */
    float fieldOfView;          /* vertical, degrees; read when hasFieldOfView */
    float eyeAspect;            /* read when hasEyeAspect */
    float viewportRect[4];      /* x, y, width, height; read when hasViewportRect */
    float mirrorRect[4];        /* read when hasMirrorRect */
    float value104;
    EyeTextureDesc eyeTextureDesc;
    int32_t mirrorMode;         /* 0: nothing is mirrored to the screen */
    uint8_t flag136;
    uint8_t reserved137[3];
    int32_t syncMode;           /* 1 wait for the render thread at frame end, 2 fence at frame end and wait at the next start */
    uint8_t reserved144[4];
    uint8_t noHeadsetCulling;
    uint8_t negateEyeOffsets;   /* negates the eye offsets of untracked view matrices */
    uint8_t tracksNodes;
    uint8_t hasFieldOfView;
    uint8_t hasEyeAspect;
    uint8_t hasEyeSeparation;
    uint8_t hasViewportRect;
    uint8_t hasMirrorRect;
    uint8_t pauseInBackground;  /* pause while the headset is away even when the player runs in the background */
    uint8_t reserved157[3];
    float value160;
    uint64_t firstNativeValue;
    uint64_t secondNativeValue;
    int32_t value180;

    void (*mainThreadEvent)(int32_t event, int32_t data);
    void (*renderThreadEvent)(int32_t event, int32_t data);
    /* Fills the record of node index; false ends the nodes. */
    bool (*nodeQuery)(int32_t index, NodeRecord* record);
    void (*refreshInfo)(struct VRDeviceInfo* info);
    /* The eye texture of set and eye got its surface: true when the plug-in allocated its storage. */
    bool (*handOverSurface)(int32_t set, int32_t eye, uint32_t textureID, int32_t width, int32_t height, int32_t surfaceFlags,
                            int32_t ringLayout, int32_t flagBit2, int32_t reserved, int32_t option);
    void (*notifySurface)(int32_t set, int32_t eye);
    /* Column-major projection of the eye; false lets the engine compute it. */
    bool (*projectionQuery)(int32_t eye, float nearClip, float farClip, float* outMatrix);
    bool (*pauseQuery)(void);
    bool (*quitQuery)(void);
    void (*idleWhilePaused)(void);
    /* The hidden-area mesh of the eye: (x, y) pairs and triangle indices; false or a count of 0 draws nothing. */
    bool (*hiddenAreaMeshQuery)(int32_t eye, const float** vertices, const int32_t** indices, int32_t* indexCount);
    void (*eyeNotification)(int32_t eye);
    void (*transformRegistered)(int32_t transformInstanceID, float px, float py, float pz, float qx, float qy, float qz, float qw);
    void (*nodesReset)(void);
    /* The splash image (a texture's instance id, position and scale, three floats each): true when
       the headset runtime shows it itself. */
    bool (*showSplashImage)(int32_t texture, const float* position, const float* scale);
    void (*splashFinished)(void);
    /* Fills at most capacity records. */
    void (*controllerQuery)(ControllerRecord* records, int32_t capacity);
    bool (*restartQuery)(void);
} VRDeviceInfo;

/* A device as its plug-in registers it; passed and stored by value. */
typedef struct VRDeviceDescriptor
{
    char name[64];              /* the registry's key, compared ignoring ASCII case */
    char description[64];
    uint8_t reserved128[132];
    uint8_t flag260;
    uint8_t flag261;            /* reported by the device's GetDescriptorFlag */
    uint8_t stereoBackBuffer;   /* renders into per-eye back buffers of the window */
    uint8_t reserved263;
    bool (*initialize)(VRDeviceInfo* info);     /* false refuses the device */
    bool (*isPresent)(void);
    int32_t (*checkAdapter)(void);              /* 0 makes activation warn about the graphics adapter */
    const uint8_t* (*getAudioOutputId)(void);   /* 16 bytes, or null */
    const uint8_t* (*getAudioInputId)(void);
    uint8_t reserved284[384];
} VRDeviceDescriptor;

/* The table the engine publishes under kVRPluginInterfaceGUIDWords. */
typedef struct VRPluginInterface
{
    void (*RegisterVRDevice)(VRDeviceDescriptor descriptor);
    /* The current device rebuilds its eye textures at its next frame; nothing without a device. */
    void (*RequestEyeTextureReallocation)(void);
} VRPluginInterface;

/* The identifier's four 32-bit words in memory order. */
#define ZANTH_VR_PLUGIN_INTERFACE_GUID_WORDS {0x22f14e65u, 0x3c1feeffu, 0x19682df3u, 0x80ccba4fu}

/* Events of the main-thread entry, with their data word. */
enum
{
    kVRMainEarlyUpdate = 0,         /* frame count */
    kVRMainFixedUpdate = 1,
    kVRMainBeginFrame = 2,          /* frame count */
    kVRMainFirstEyeRenderScale = 3, /* render scale, float bits */
    kVRMainFirstEyeFrame = 4,       /* frame count */
    kVRMainEndOfBeginFrame = 5,
    kVRMainCameraStereo = 6,        /* flag */
    kVRMainEndFrame = 7,            /* frame count */
    kVRMainAfterPresent = 8,        /* frame count */
    kVRMainActivate = 9,
    kVRMainDeactivate = 10,
    kVRMainRenderScaleChanged = 11, /* render scale, float bits */
    kVRMainMirrorToScreen = 12,     /* flag */
    kVRMainEvent13 = 13,
    kVRMainShutdown = 14
};

/* Events of the render-thread entry. */
enum
{
    kVRRenderBeginFrame = 0,        /* frame count */
    kVRRenderEndEye = 1,            /* data */
    kVRRenderEndFrame = 2,          /* frame count */
    kVRRenderAfterPresent = 3,      /* frame count */
    kVRRenderActivate = 4,
    kVRRenderDeactivate = 5,
    kVRRenderPauseChanged = 6,      /* paused */
    kVRRenderFirstEyeRenderScale = 7,
    kVRRenderFirstEyeFrame = 8,     /* frame count */
    kVRRenderShutdown = 9
};

#ifdef __cplusplus
}

static_assert(sizeof(EyeTextureDesc) == 24, "plug-ins fill the eye texture descriptor as 24 bytes");
static_assert(sizeof(NodeRecord) == 92, "plug-ins fill node records as 92 bytes");
static_assert(sizeof(ControllerRecord) == 196, "plug-ins fill controller records as 196 bytes");
#endif

#endif
