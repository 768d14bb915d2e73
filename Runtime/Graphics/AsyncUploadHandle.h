#pragma once
// The name of one queued asynchronous texture upload: the request record and the generation it
// had when it was queued. The upload is complete once the record's generation differs; a null
// request (generation 0) means that no upload was queued. The queue: AsyncTextureUpload.h.

#include <cstdint>

struct AsyncUploadRequest;

struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t generation = 0;

    bool IsNull() const { return request == nullptr; }
};
