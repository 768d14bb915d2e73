#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"

namespace
{
bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.object == b.object && a.function == b.function;
}
} // namespace

Camera::Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_ImageFilters(label) {}

Camera::~Camera() = default;

const ClassRecord* Camera::GetClassRecord() const
{
    return &g_CameraClassRecord;
}

void Camera::InstallClassHooks()
{
    InstallCoreClassHooks(g_CameraClassRecord, CoreClassHooks{&ObjectFactory<Camera>, nullptr, nullptr, nullptr});
}

bool Camera::AddImageFilter(const ImageFilter& filter)
{
    for (const ImageFilter& existing : m_ImageFilters)
    {
        if (SameFilter(existing, filter))
            return false;
    }
    m_ImageFilters.push_back(filter);
    return true;
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    for (size_t i = 0; i < m_ImageFilters.size(); ++i)
    {
        if (SameFilter(m_ImageFilters[i], filter))
        {
            m_ImageFilters.erase(m_ImageFilters.begin() + i);
            return;
        }
    }
}

void Camera::ApplyImageFilters(bool opaque, Object* source, Object* destination)
{
    // A handler may add or remove filters (its behaviour being enabled or disabled): the walk goes
    // over a copy of the pairs and checks each is still listed before calling it.
    dynamic_array<ImageFilter> filters(m_ImageFilters, kMemTempAlloc);
    for (const ImageFilter& filter : filters)
    {
        if (filter.opaque != opaque)
            continue;
        bool listed = false;
        for (const ImageFilter& current : m_ImageFilters)
            listed = listed || SameFilter(current, filter);
        if (listed)
            filter.function(filter.object, source, destination);
    }
}
