#pragma once
// Every transfer kind, for the source files that define class transfer routines. A class declares
// `template<class TransferFunction> void Transfer(TransferFunction& transfer);` in its header,
// defines it in its source file, and ends that file with ZANTH_INSTANTIATE_TRANSFER(ClassName), so
// that the routine is compiled once per kind and nowhere else.

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#define ZANTH_INSTANTIATE_TRANSFER(Type)                                                                  \
    template void Type::Transfer<StreamedBinaryWriter>(StreamedBinaryWriter&);                           \
    template void Type::Transfer<StreamedBinaryWriterSwapped>(StreamedBinaryWriterSwapped&);             \
    template void Type::Transfer<StreamedBinaryReader>(StreamedBinaryReader&);                           \
    template void Type::Transfer<StreamedBinaryReaderSwapped>(StreamedBinaryReaderSwapped&);             \
    template void Type::Transfer<TypeTreeGenerator>(TypeTreeGenerator&);                                 \
    template void Type::Transfer<SafeBinaryReader>(SafeBinaryReader&)
