#pragma once
// A resource image: one side file of a serialized file (the file's path plus "resG", "res" or
// "resS"), read whole into memory at once. Objects of the serialized file keep only an offset and a
// size into it; readers hand out pointers into the image (CachedReader::GetResourceImageData).
//
// The persistent object manager loads the images before it opens the serialized file, which owns
// them from then on. An image is filled once and afterwards only read, from any thread; nothing here
// locks.

#include <cstdint>

class ResourceImage
{
public:
    ResourceImage();
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Reads the whole file into a new buffer (label Resource, alignment 16). When the read fails,
    // "Resource image couldn't be loaded completely" is logged and false returned; the image keeps
    // its buffer and size, so readers see whatever the buffer holds (zeros where nothing was read).
    bool Load(const char* path);

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
};

// The slots of a serialized file's image group, and the extension each is loaded from.
enum ResourceImageSlot
{
    kResourceImageGPU = 0,
    kResourceImageResource = 1,
    kResourceImageStreamed = 2,
    kResourceImageCount = 3,
};
inline constexpr const char* kResourceImageExtensions[kResourceImageCount] = {"resG", "res", "resS"};

// The three images of one serialized file; null where the side file is absent. Plain pointers: the
// owner (the manager until Open, the serialized file after it) frees them.
struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageCount] = {nullptr, nullptr, nullptr};
};

// Loads an image object (label File) for the path; null when the file does not exist. A file that
// exists but cannot be read completely still gives an image (Load has logged it).
ResourceImage* LoadResourceImage(const char* path);
// Frees an image made by LoadResourceImage; null is accepted.
void DestroyResourceImage(ResourceImage* image);
