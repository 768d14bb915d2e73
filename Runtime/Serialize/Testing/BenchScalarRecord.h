#pragma once
// The record the reader benchmarks stream: twenty scalars of four widths in the order the running
// code transfers them, so that each field takes the field-by-field path; and the same record in a
// layout a file stored, which the reader must match to the running code's fields by name.

#include <cstdint>

struct BenchScalarRecord
{
    int32_t i0, i1, i2, i3, i4, i5, i6, i7;
    float f0, f1, f2, f3, f4, f5, f6, f7;
    uint16_t s0, s1;
    uint8_t b0, b1;

    static const char* GetTypeName() { return "BenchScalarRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i0, "i0");
        transfer.Transfer(i1, "i1");
        transfer.Transfer(i2, "i2");
        transfer.Transfer(i3, "i3");
        transfer.Transfer(i4, "i4");
        transfer.Transfer(i5, "i5");
        transfer.Transfer(i6, "i6");
        transfer.Transfer(i7, "i7");
        transfer.Transfer(f0, "f0");
        transfer.Transfer(f1, "f1");
        transfer.Transfer(f2, "f2");
        transfer.Transfer(f3, "f3");
        transfer.Transfer(f4, "f4");
        transfer.Transfer(f5, "f5");
        transfer.Transfer(f6, "f6");
        transfer.Transfer(f7, "f7");
        transfer.Transfer(s0, "s0");
        transfer.Transfer(s1, "s1");
        transfer.Transfer(b0, "b0");
        transfer.Transfer(b1, "b1");
    }
};

// The stored layout: the float block before the int block, and the two shorts swapped. Same root type
// name, so that it stands for an older layout of the same record.
struct BenchReorderedScalarRecord : BenchScalarRecord
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(f0, "f0");
        transfer.Transfer(f1, "f1");
        transfer.Transfer(f2, "f2");
        transfer.Transfer(f3, "f3");
        transfer.Transfer(f4, "f4");
        transfer.Transfer(f5, "f5");
        transfer.Transfer(f6, "f6");
        transfer.Transfer(f7, "f7");
        transfer.Transfer(i0, "i0");
        transfer.Transfer(i1, "i1");
        transfer.Transfer(i2, "i2");
        transfer.Transfer(i3, "i3");
        transfer.Transfer(i4, "i4");
        transfer.Transfer(i5, "i5");
        transfer.Transfer(i6, "i6");
        transfer.Transfer(i7, "i7");
        transfer.Transfer(s1, "s1");
        transfer.Transfer(s0, "s0");
        transfer.Transfer(b0, "b0");
        transfer.Transfer(b1, "b1");
    }
};
