#include "Runtime/Mesh/TriangleStrips.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint32_t kNoNeighbour = 0xFFFFFFFFu;
const uint32_t kFaceIndexMask = 0x3FFFFFFFu;
const int kEdgeShift = 30;

// --- Block lists ---

// An append-only list of 32-bit values in blocks that never move: the first holds 4096 bytes and
// each further one twice the one before. Flattening copies the blocks, in order, into one array.
class ChunkList
{
public:
    ChunkList() : m_Blocks(kMemTempAlloc), m_Count(0) {}
    ~ChunkList()
    {
        for (Block& block : m_Blocks)
            ZANTH_FREE(kMemTempAlloc, block.values);
    }
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;

    bool Append(uint32_t value)
    {
        if (m_Blocks.empty() || m_Blocks.back().used == m_Blocks.back().capacity)
        {
            const size_t bytes = m_Blocks.empty() ? kFirstBlockBytes : m_Blocks.back().capacity * 4 * 2;
            uint32_t* values = static_cast<uint32_t*>(ZANTH_MALLOC(kMemTempAlloc, bytes));
            if (values == nullptr)
                return false;
            m_Blocks.push_back(Block{values, bytes / 4, 0});
        }
        Block& last = m_Blocks.back();
        last.values[last.used++] = value;
        ++m_Count;
        return true;
    }
    size_t GetCount() const { return m_Count; }
    void Flatten(dynamic_array<uint32_t>& out) const
    {
        out.resize_uninitialized(m_Count);
        uint32_t* cursor = out.data();
        for (const Block& block : m_Blocks)
        {
            memcpy(cursor, block.values, block.used * sizeof(uint32_t));
            cursor += block.used;
        }
    }

private:
    static const size_t kFirstBlockBytes = 4096;
    struct Block
    {
        uint32_t* values;
        size_t capacity;
        size_t used;
    };
    dynamic_array<Block> m_Blocks;
    size_t m_Count;
};

// --- Radix sort ---

// A stable sort of 32-bit keys by bytes, least significant first, that yields the permutation
// ordering them (the ranks). The ranks of the previous call are the starting order of the next
// call with as many keys, so sorting by A and then by B orders by B, then A. Signed keys put top
// bytes 128-255 (negative keys) before 0-127 in the last pass.
class RadixSort
{
public:
    RadixSort() : m_Ranks(kMemTempAlloc), m_Scratch(kMemTempAlloc) {}

    bool Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
    {
        if (count == 0)
            return true;
        if (count != m_Ranks.size())
        {
            if (!m_Ranks.reserve(count) || !m_Scratch.reserve(count))
                return false;
            m_Ranks.resize_uninitialized(count);
            m_Scratch.resize_uninitialized(count);
            for (uint32_t i = 0; i < count; ++i)
                m_Ranks[i] = i;
        }
        if (AlreadySorted(keys, count, signedKeys))
            return true;
        uint32_t histogram[4][256] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t key = keys[i];
            for (int pass = 0; pass < 4; ++pass)
                ++histogram[pass][(key >> (8 * pass)) & 0xFF];
        }
        for (int pass = 0; pass < 4; ++pass)
        {
            const uint32_t* counts = histogram[pass];
            // Every key has the same byte here: the pass would change nothing.
            if (counts[(keys[0] >> (8 * pass)) & 0xFF] == count)
                continue;
            uint32_t offsets[256];
            const bool signedPass = signedKeys && pass == 3;
            uint32_t running = 0;
            for (int step = 0; step < 256; ++step)
            {
                const int byte = signedPass ? (step + 128) & 0xFF : step;
                offsets[byte] = running;
                running += counts[byte];
            }
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t rank = m_Ranks[i];
                m_Scratch[offsets[(keys[rank] >> (8 * pass)) & 0xFF]++] = rank;
            }
            m_Ranks.swap(m_Scratch);
        }
        return true;
    }
    const uint32_t* GetRanks() const { return m_Ranks.data(); }

private:
    bool AlreadySorted(const uint32_t* keys, uint32_t count, bool signedKeys) const
    {
        for (uint32_t i = 1; i < count; ++i)
        {
            const uint32_t previous = keys[m_Ranks[i - 1]];
            const uint32_t next = keys[m_Ranks[i]];
            const bool ordered = signedKeys ? static_cast<int32_t>(previous) <= static_cast<int32_t>(next)
                                            : previous <= next;
            if (!ordered)
                return false;
        }
        return true;
    }

    dynamic_array<uint32_t> m_Ranks;
    dynamic_array<uint32_t> m_Scratch;
};

// --- Adjacency ---

struct TriangleFace
{
    int32_t vertexRefs[3];
    // Per edge (0 {t0, t1}, 1 {t0, t2}, 2 {t1, t2}): the neighbour's face index in the low 30 bits
    // and its number for the shared edge in the top 2; all bits set without a neighbour.
    uint32_t adjacentFaces[3];

    int FindEdge(int32_t a, int32_t b) const
    {
        const int32_t t0 = vertexRefs[0], t1 = vertexRefs[1], t2 = vertexRefs[2];
        if ((a == t0 && b == t1) || (a == t1 && b == t0))
            return 0;
        if ((a == t0 && b == t2) || (a == t2 && b == t0))
            return 1;
        if ((a == t1 && b == t2) || (a == t2 && b == t1))
            return 2;
        return -1;
    }
    int32_t OppositeVertex(int32_t a, int32_t b) const
    {
        switch (FindEdge(a, b))
        {
        case 0: return vertexRefs[2];
        case 1: return vertexRefs[1];
        case 2: return vertexRefs[0];
        default: return -1;
        }
    }
    // Whether the face runs along the directed edge a -> b (b -> a with flip): its edge number.
    int CheckWinding(int32_t a, int32_t b, bool flip) const
    {
        if (flip)
            std::swap(a, b);
        if (a == vertexRefs[0] && b == vertexRefs[1])
            return 0;
        if (a == vertexRefs[2] && b == vertexRefs[0])
            return 1;
        if (a == vertexRefs[1] && b == vertexRefs[2])
            return 2;
        return -1;
    }
};

class TriangleAdjacency
{
public:
    TriangleAdjacency() : m_Faces(kMemTempAlloc) {}

    bool Build(const uint32_t* indices, size_t faceCount)
    {
        if (!m_Faces.reserve(faceCount))
            return false;
        m_Faces.resize_uninitialized(faceCount);
        const size_t edgeCount = faceCount * 3;
        dynamic_array<uint32_t> ref0(kMemTempAlloc);
        dynamic_array<uint32_t> ref1(kMemTempAlloc);
        dynamic_array<uint32_t> faces(kMemTempAlloc);
        if (!ref0.reserve(edgeCount) || !ref1.reserve(edgeCount) || !faces.reserve(edgeCount))
            return false;
        for (size_t f = 0; f < faceCount; ++f)
        {
            TriangleFace& face = m_Faces[f];
            for (int k = 0; k < 3; ++k)
            {
                face.vertexRefs[k] = static_cast<int32_t>(indices[3 * f + k]);
                face.adjacentFaces[k] = kNoNeighbour;
            }
            const int32_t t0 = face.vertexRefs[0], t1 = face.vertexRefs[1], t2 = face.vertexRefs[2];
            const int32_t ends[3][2] = {{t0, t1}, {t0, t2}, {t1, t2}};
            for (const auto& edge : ends)
            {
                ref0.push_back(static_cast<uint32_t>(std::min(edge[0], edge[1])));
                ref1.push_back(static_cast<uint32_t>(std::max(edge[0], edge[1])));
                faces.push_back(static_cast<uint32_t>(f));
            }
        }

        // By face, then ref0, then ref1: ordered by ref1, then ref0, then face.
        RadixSort sorter;
        const uint32_t count = static_cast<uint32_t>(edgeCount);
        if (!sorter.Sort(faces.data(), count, true) || !sorter.Sort(ref0.data(), count, true) ||
            !sorter.Sort(ref1.data(), count, true))
            return false;
        const uint32_t* order = sorter.GetRanks();
        for (uint32_t i = 0; i < count;)
        {
            const uint32_t first = order[i];
            uint32_t end = i + 1;
            while (end < count && ref0[order[end]] == ref0[first] && ref1[order[end]] == ref1[first])
                ++end;
            // An edge of more than two faces has no strip through it.
            if (end - i > 2)
                return false;
            if (end - i == 2 &&
                !LinkFaces(faces[first], faces[order[i + 1]], static_cast<int32_t>(ref0[first]),
                           static_cast<int32_t>(ref1[first])))
                return false;
            i = end;
        }
        return true;
    }

    const TriangleFace& GetFace(size_t index) const { return m_Faces[index]; }
    size_t GetFaceCount() const { return m_Faces.size(); }

private:
    bool LinkFaces(uint32_t faceA, uint32_t faceB, int32_t ref0, int32_t ref1)
    {
        const int edgeA = m_Faces[faceA].FindEdge(ref0, ref1);
        const int edgeB = m_Faces[faceB].FindEdge(ref0, ref1);
        if (edgeA < 0 || edgeB < 0)
            return false;
        m_Faces[faceA].adjacentFaces[edgeA] = faceB | static_cast<uint32_t>(edgeB) << kEdgeShift;
        m_Faces[faceB].adjacentFaces[edgeB] = faceA | static_cast<uint32_t>(edgeA) << kEdgeShift;
        return true;
    }

    dynamic_array<TriangleFace> m_Faces;
};

// --- Strips ---

class StripBuilder
{
public:
    explicit StripBuilder(const TriangleAdjacency& adjacency)
        : m_Adjacency(adjacency), m_UsedFaces(kMemTempAlloc), m_CandidateVertices(kMemTempAlloc),
          m_CandidateFaces(kMemTempAlloc), m_BestVertices(kMemTempAlloc), m_BestFaces(kMemTempAlloc), m_StripCount(0)
    {
    }

    bool ComputeStrips(dynamic_array<uint32_t>& outStrip)
    {
        const size_t faceCount = m_Adjacency.GetFaceCount();
        if (!m_UsedFaces.reserve(faceCount) || !m_CandidateVertices.reserve(faceCount + 5) ||
            !m_CandidateFaces.reserve(faceCount + 2) || !m_BestVertices.reserve(faceCount + 5) ||
            !m_BestFaces.reserve(faceCount + 2))
            return false;
        // A strip covers each face at most once: its vertices and faces always fit.
        m_CandidateVertices.resize_uninitialized(faceCount + 5);
        m_CandidateFaces.resize_uninitialized(faceCount + 2);

        // The least connected faces first: their strips would otherwise be cut off by others.
        dynamic_array<uint32_t> neighbourCounts(kMemTempAlloc);
        if (!neighbourCounts.reserve(faceCount))
            return false;
        for (size_t f = 0; f < faceCount; ++f)
        {
            uint32_t neighbours = 0;
            for (uint32_t link : m_Adjacency.GetFace(f).adjacentFaces)
                neighbours += link != kNoNeighbour ? 1 : 0;
            neighbourCounts.push_back(neighbours);
        }
        RadixSort sorter;
        if (!sorter.Sort(neighbourCounts.data(), static_cast<uint32_t>(faceCount), false))
            return false;
        const uint32_t* order = sorter.GetRanks();

        m_UsedFaces.resize(faceCount, 0);
        size_t covered = 0;
        for (size_t i = 0; i < faceCount && covered < faceCount; ++i)
        {
            if (m_UsedFaces[order[i]] != 0)
                continue;
            const int faces = ComputeBestStrip(order[i]);
            if (faces < 0)
                return false;
            covered += static_cast<size_t>(faces);
            ++m_StripCount;
        }
        return ConnectAllStrips(outStrip);
    }

    size_t GetStripCount() const { return m_StripCount; }

private:
    // Grows one strip from face F over the edge (a, b) into the candidate arrays from `start` on,
    // marking the faces it walks as used; the vertices written (the faces walked + 2).
    int TrackStrip(uint32_t face, int32_t a, int32_t b, size_t start, bool flip)
    {
        int32_t* vertices = m_CandidateVertices.data() + start;
        int32_t* faces = m_CandidateFaces.data() + start;
        int written = 0;
        int walked = 0;
        vertices[written++] = a;
        vertices[written++] = b;
        for (;;)
        {
            const TriangleFace& current = m_Adjacency.GetFace(face);
            const int32_t c = current.OppositeVertex(a, b);
            vertices[written++] = c;
            faces[walked++] = static_cast<int32_t>(face);
            m_UsedFaces[face] = 1;
            const int edge = current.FindEdge(b, c);
            if (edge < 0 || current.adjacentFaces[edge] == kNoNeighbour)
                break;
            flip = !flip;
            const uint32_t next = current.adjacentFaces[edge] & kFaceIndexMask;
            // A face already in the strip, or one that would be drawn with the wrong winding.
            if (m_UsedFaces[next] != 0 || m_Adjacency.GetFace(next).CheckWinding(b, c, flip) < 0)
                break;
            face = next;
            a = b;
            b = c;
        }
        return written;
    }

    // The longest of the three strips through the face, made the face's strip; the faces it covers,
    // or -1 when the strip lists could not grow.
    int ComputeBestStrip(uint32_t face)
    {
        const TriangleFace& start = m_Adjacency.GetFace(face);
        const int32_t t0 = start.vertexRefs[0], t1 = start.vertexRefs[1], t2 = start.vertexRefs[2];
        const int32_t firstEdges[3][2] = {{t0, t1}, {t2, t0}, {t1, t2}};
        int bestLength = 0;
        int bestForward = 0;
        for (const auto& edge : firstEdges)
        {
            const int forward = TrackStrip(face, edge[0], edge[1], 0, false);
            std::reverse(m_CandidateVertices.begin(), m_CandidateVertices.begin() + forward);
            std::reverse(m_CandidateFaces.begin(), m_CandidateFaces.begin() + (forward - 2));
            // Back over the start face and on past the starting edge.
            const size_t back = static_cast<size_t>(forward - 3);
            const int backward =
                TrackStrip(face, m_CandidateVertices[back], m_CandidateVertices[back + 1], back, true);
            const int length = forward - 3 + backward;
            // A losing candidate leaves no trace: exactly the faces it lists were marked.
            for (int k = 0; k < length - 2; ++k)
                m_UsedFaces[m_CandidateFaces[k]] = 0;
            if (length > bestLength)
            {
                bestLength = length;
                bestForward = forward;
                m_BestVertices.assign(m_CandidateVertices.begin(), m_CandidateVertices.begin() + length);
                m_BestFaces.assign(m_CandidateFaces.begin(), m_CandidateFaces.begin() + (length - 2));
            }
        }
        for (int32_t covered : m_BestFaces)
            m_UsedFaces[covered] = 1;

        // An odd forward length would put the start face at an odd position, reversed.
        const int faces = bestLength - 2;
        if ((bestForward & 1) != 0)
        {
            if (bestLength == 3 || bestLength == 4)
                std::swap(m_BestVertices[1], m_BestVertices[2]);
            else
            {
                std::reverse(m_BestVertices.begin(), m_BestVertices.end());
                if (((bestLength - bestForward) & 1) != 0)
                {
                    const int32_t front = m_BestVertices[0];
                    m_BestVertices.insert(m_BestVertices.begin(), front);
                }
            }
        }
        for (int32_t vertex : m_BestVertices)
        {
            if (!m_StripVertices.Append(static_cast<uint32_t>(vertex)))
                return -1;
        }
        if (!m_StripLengths.Append(static_cast<uint32_t>(m_BestVertices.size())))
            return -1;
        return faces;
    }

    // Every strip, in the order found, as one strip joined by degenerate triangles; each joined
    // strip starts at an even position so its triangles keep their winding.
    bool ConnectAllStrips(dynamic_array<uint32_t>& outStrip)
    {
        dynamic_array<uint32_t> lengths(kMemTempAlloc);
        dynamic_array<uint32_t> vertices(kMemTempAlloc);
        if (!lengths.reserve(m_StripLengths.GetCount()) || !vertices.reserve(m_StripVertices.GetCount()))
            return false;
        m_StripLengths.Flatten(lengths);
        m_StripVertices.Flatten(vertices);
        size_t joinedLength = 0;
        for (size_t s = 0; s < lengths.size(); ++s)
            joinedLength += lengths[s] + (s == 0 ? 0 : 3);
        if (!outStrip.reserve(joinedLength))
            return false;

        const uint32_t* strip = vertices.data();
        for (size_t s = 0; s < lengths.size(); ++s)
        {
            size_t length = lengths[s];
            const uint32_t* first = strip;
            strip += length;
            if (s != 0)
            {
                const size_t before = outStrip.size();
                const uint32_t q = first[0];
                outStrip.push_back(outStrip.back());
                outStrip.push_back(q);
                if ((before & 1) != 0)
                {
                    if (length > 1 && first[1] == q)
                    {
                        ++first;
                        --length;
                    }
                    else
                        outStrip.push_back(q);
                }
            }
            for (size_t k = 0; k < length; ++k)
                outStrip.push_back(first[k]);
        }
        return true;
    }

    const TriangleAdjacency& m_Adjacency;
    dynamic_array<uint8_t> m_UsedFaces;
    dynamic_array<int32_t> m_CandidateVertices;
    dynamic_array<int32_t> m_CandidateFaces;
    dynamic_array<int32_t> m_BestVertices;
    dynamic_array<int32_t> m_BestFaces;
    ChunkList m_StripLengths;
    ChunkList m_StripVertices;
    size_t m_StripCount;
};

template<class In>
inline bool IsDegenerate(In a, In b, In c)
{
    return a == b || a == c || b == c;
}

template<class In>
size_t CountTriangles(const In* strip, size_t length)
{
    size_t count = 0;
    for (size_t k = 0; k + 2 < length; ++k)
        count += IsDegenerate(strip[k], strip[k + 1], strip[k + 2]) ? 0 : 1;
    return count;
}

template<class In, class Out>
void ExpandStrip(const In* strip, size_t length, Out* out)
{
    for (size_t k = 0; k + 2 < length; ++k)
    {
        const In a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Odd positions run the other way: swapping the first two restores the winding.
        const bool odd = (k & 1) != 0;
        *out++ = static_cast<Out>(odd ? b : a);
        *out++ = static_cast<Out>(odd ? a : b);
        *out++ = static_cast<Out>(c);
    }
}

template<class In, class Out>
void AppendStrip(const In* strip, size_t length, dynamic_array<Out>& triangles)
{
    const size_t start = triangles.size();
    triangles.resize(start + 3 * CountTriangles(strip, length));
    if (triangles.size() == start)
        return;
    ExpandStrip(strip, length, triangles.data() + start);
}
} // namespace

bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& outStrip)
{
    outStrip.clear();
    const size_t faceCount = indexCount / 3;
    // Face indices live in 30 bits of an adjacency link.
    if (faceCount == 0 || faceCount > kFaceIndexMask)
        return false;
    TriangleAdjacency adjacency;
    if (!adjacency.Build(indices, faceCount))
        return false;
    StripBuilder builder(adjacency);
    if (!builder.ComputeStrips(outStrip) || outStrip.empty())
    {
        outStrip.free_memory();
        return false;
    }
    return true;
}

size_t CountStripTriangles(const uint16_t* strip, size_t length)
{
    return CountTriangles(strip, length);
}

size_t CountStripTriangles32(const uint32_t* strip, size_t length)
{
    return CountTriangles(strip, length);
}

void StripToTriangleList(const uint16_t* strip, size_t length, uint16_t* outTriangles)
{
    ExpandStrip(strip, length, outTriangles);
}

void StripToTriangleList32(const uint32_t* strip, size_t length, uint32_t* outTriangles)
{
    ExpandStrip(strip, length, outTriangles);
}

void StripToTriangleList16To32(const uint16_t* strip, size_t length, uint32_t* outTriangles)
{
    ExpandStrip(strip, length, outTriangles);
}

void AppendStripAsTriangles(const uint16_t* strip, size_t length, dynamic_array<uint16_t>& triangles)
{
    AppendStrip(strip, length, triangles);
}

void AppendStripAsTriangles32(const uint32_t* strip, size_t length, dynamic_array<uint32_t>& triangles)
{
    AppendStrip(strip, length, triangles);
}

void AppendStripAsTriangles16To32(const uint16_t* strip, size_t length, dynamic_array<uint32_t>& triangles)
{
    AppendStrip(strip, length, triangles);
}
