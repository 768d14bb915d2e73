#include "Runtime/Graphics/Image/JpegStreamSource.h"

void JpegStreamSource::Install(j_decompress_ptr decompressor, const ImageReader* reader)
{
    // A record of another source manager is not ours to reuse.
    if (decompressor->src == nullptr || decompressor->src->init_source != &JpegStreamSource::InitSource)
        decompressor->src = static_cast<jpeg_source_mgr*>(
            (*decompressor->mem->alloc_small)(reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
    JpegStreamSource* source = reinterpret_cast<JpegStreamSource*>(decompressor->src);
    source->pub.init_source = &JpegStreamSource::InitSource;
    source->pub.fill_input_buffer = &JpegStreamSource::FillInputBuffer;
    source->pub.skip_input_data = &JpegStreamSource::SkipInputData;
    source->pub.resync_to_restart = &jpeg_resync_to_restart;
    source->pub.term_source = &JpegStreamSource::TermSource;
    source->reader = reader;
    FillInputBuffer(decompressor);
}

void JpegStreamSource::InitSource(j_decompress_ptr)
{
}

boolean JpegStreamSource::FillInputBuffer(j_decompress_ptr decompressor)
{
    JpegStreamSource* source = reinterpret_cast<JpegStreamSource*>(decompressor->src);
    uint32_t delivered = source->reader->read(source->reader->context, source->buffer, kJpegStreamBufferSize);
    if (delivered > kJpegStreamBufferSize)
        delivered = kJpegStreamBufferSize;
    if (delivered < kJpegStreamBufferSize)
    {
        source->buffer[delivered] = 0xFF;
        source->buffer[delivered + 1] = JPEG_EOI;
        delivered += 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = delivered;
    return TRUE;
}

void JpegStreamSource::SkipInputData(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    JpegStreamSource* source = reinterpret_cast<JpegStreamSource*>(decompressor->src);
    size_t remaining = static_cast<size_t>(count);
    // Each refill yields at least two bytes, so this ends.
    while (remaining > source->pub.bytes_in_buffer)
    {
        remaining -= source->pub.bytes_in_buffer;
        FillInputBuffer(decompressor);
    }
    source->pub.next_input_byte += remaining;
    source->pub.bytes_in_buffer -= remaining;
}

void JpegStreamSource::TermSource(j_decompress_ptr)
{
}
