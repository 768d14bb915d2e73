#pragma once
// Two-level segregated fit allocator over one block of memory: the control structure (free-list
// heads and the two bitmaps) sits at the start of the block and the rest becomes one pool of
// physically adjacent blocks. Allocation and free take constant time (two bitmap scans, a split or
// a merge of both neighbours). The dynamic heap carves each of its pools with one of these.
//
// Not thread safe: the owner locks. Destroying a pool handle does nothing; the owner returns the
// memory it passed to `tlsf_create`.
//
// Layout facts: the granularity is the memory manager's smallest alignment (16 bytes), so every
// block is 16-byte aligned; a used block costs its size word padded to the granularity; blocks are
// at least `tlsf_block_size_min` bytes and below `tlsf_block_size_max`, and a pool keeps
// `tlsf_overhead` bytes for itself.

#include <cstddef>

typedef void* tlsf_pointer;
// Called for each block of a pool in address order; used is 1 for an allocated block.
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);

// Bytes a pool keeps for itself: the control structure and the first and last block headers.
size_t tlsf_overhead();
// The smallest and largest memory blocks `tlsf_create` accepts.
size_t tlsf_pool_size_min();
size_t tlsf_pool_size_max();
// The smallest block a request becomes, and the bound every block stays below.
size_t tlsf_block_size_min();
size_t tlsf_block_size_max();
// The allocation granularity: every block size is a multiple of it.
size_t tlsf_align_size();

// Turns the memory into a pool and returns its handle (the memory itself). Null, after printing
// the accepted pool sizes to the console, when the size is out of range; null when the memory is
// not aligned to the granularity.
tlsf_pointer tlsf_create(void* mem, size_t bytes);
void tlsf_destroy(tlsf_pointer tlsf);

// A block of at least size bytes whose address is a multiple of align (a power of two); null when
// the pool has no room. Blocks left before an aligned block are at least one block header long.
void* tlsf_memalign(tlsf_pointer tlsf, size_t align, size_t size);
// Grows or shrinks in place when the block is aligned and it, or it together with a free physical
// successor, holds the new size; otherwise moves the block within the pool. Null pointer
// allocates; size 0 frees and gives null. Null when there is no room, the old block staying as
// it was.
void* tlsf_realloc_aligned(tlsf_pointer tlsf, void* ptr, size_t align, size_t size);
// Frees and merges with both free physical neighbours; null does nothing.
void tlsf_free(tlsf_pointer tlsf, void* ptr);
// The usable size of an allocated block (the rounded size, not the request); 0 for null. Inline,
// since every allocation and free of the heaps asks it: the block's size word lies right below
// the pointer, and its two low bits are flags.
inline size_t tlsf_block_size(const void* ptr)
{
    return ptr == nullptr ? 0 : static_cast<const size_t*>(ptr)[-1] & ~size_t(3);
}

// 0 when the blocks, free lists and bitmaps agree; otherwise minus the number of faults found.
int tlsf_check_heap(tlsf_pointer tlsf);
// Visits every block of the pool; a null walker prints one line per block to the console.
void tlsf_walk_heap(tlsf_pointer tlsf, tlsf_walker walker, void* user);
