#include "Runtime/Graphics/Image/JpegMemoryDestination.h"

void JpegMemoryDestination::Install(j_compress_ptr compressor, JOCTET* buffer, size_t bufferSize, size_t* byteTotal,
                                    void* flushContext, JpegFlushFunction flush)
{
    // A record of another destination manager is not ours to reuse.
    if (compressor->dest == nullptr || compressor->dest->init_destination != &JpegMemoryDestination::InitDestination)
        compressor->dest = static_cast<jpeg_destination_mgr*>(
            (*compressor->mem->alloc_small)(reinterpret_cast<j_common_ptr>(compressor), JPOOL_PERMANENT, sizeof(JpegMemoryDestination)));
    JpegMemoryDestination* destination = reinterpret_cast<JpegMemoryDestination*>(compressor->dest);
    destination->pub.init_destination = &JpegMemoryDestination::InitDestination;
    destination->pub.empty_output_buffer = &JpegMemoryDestination::EmptyOutputBuffer;
    destination->pub.term_destination = &JpegMemoryDestination::TermDestination;
    destination->buffer = buffer;
    destination->bufferSize = bufferSize;
    destination->byteTotal = byteTotal;
    destination->flushContext = flushContext;
    destination->flush = flush;
}

void JpegMemoryDestination::InitDestination(j_compress_ptr compressor)
{
    JpegMemoryDestination* destination = reinterpret_cast<JpegMemoryDestination*>(compressor->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = destination->bufferSize;
    destination->finalCount = 0;
    destination->overflowCount = 0;
}

boolean JpegMemoryDestination::EmptyOutputBuffer(j_compress_ptr compressor)
{
    JpegMemoryDestination* destination = reinterpret_cast<JpegMemoryDestination*>(compressor->dest);
    destination->flush(destination->flushContext, destination->buffer, destination->bufferSize);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = destination->bufferSize;
    return TRUE;
}

void JpegMemoryDestination::TermDestination(j_compress_ptr compressor)
{
    JpegMemoryDestination* destination = reinterpret_cast<JpegMemoryDestination*>(compressor->dest);
    destination->finalCount = destination->bufferSize - destination->pub.free_in_buffer;
    if (destination->byteTotal != nullptr)
        *destination->byteTotal += destination->finalCount;
}
