#pragma once
// Camera (class 20), as far as other subsystems reach it today: its image filters. A filter is an
// object with the handler the camera calls after rendering, with the texture it rendered into and
// the texture the filter writes to; script behaviours with OnRenderImage add themselves as filters
// of the camera on their game object. The camera keeps its filters in the order they were added and
// holds each (object, handler) pair at most once. Rendering itself, the stored camera settings and
// the camera lists come with the cameras' own subsystem; until then the camera stores only its
// behaviour fields and registers with nothing.
//
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Utilities/dynamic_array.h"

// Called by the camera after rendering: the filter's object, the source and destination textures.
using ImageFilterFunction = void (*)(Object* filterObject, Object* source, Object* destination);

struct ImageFilter
{
    Object* object;
    ImageFilterFunction function;
    // The filter turns a high-dynamic-range image into a displayable one.
    bool transformsToLDR;
    // The filter runs after the opaque geometry, before the transparent.
    bool opaque;
};

class Camera : public Behaviour
{
public:
    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;
    const ClassRecord* GetClassRecord() const override;

    // The factory of class 20.
    static void InstallClassHooks();

    // False (and nothing added) when a filter of the same object and handler is already there.
    bool AddImageFilter(const ImageFilter& filter);
    // Removes the filter of the same object and handler, whatever its flags; nothing when absent.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetImageFilters() const { return m_ImageFilters; }
    // Calls the handlers of the filters whose opaque flag matches, in the order they were added. A
    // filter removed by an earlier handler of the same pass is not called.
    void ApplyImageFilters(bool opaque, Object* source, Object* destination);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    dynamic_array<ImageFilter> m_ImageFilters;
};
