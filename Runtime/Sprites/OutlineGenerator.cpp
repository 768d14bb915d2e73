#include "Runtime/Sprites/OutlineGenerator.h"

#include <cmath>
#include <cstring>

namespace
{
// The eight neighbours in boundary-following order; a direction code is a position in this list.
const int kNeighbourX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const int kNeighbourY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int Sign(int value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// The code of the signs of (dx, dy); -1 for (0, 0).
int DirectionCode(int dx, int dy)
{
    const int sx = Sign(dx);
    const int sy = Sign(dy);
    for (int code = 0; code < 8; ++code)
        if (kNeighbourX[code] == sx && kNeighbourY[code] == sy)
            return code;
    return -1;
}

float Length(float x, float y)
{
    return sqrtf(x * x + y * y);
}

// The automatic reduction's factor: 5 / 12288 as a single-precision constant.
const float kAutomaticReductionPerArea = 0.00040690103f;

// Traced contours of fewer corner units of area are dropped.
const float kMinimumContourArea = 4.0f;
// Automatic mode drops holes smaller than this fraction of the block.
const float kMinimumAutomaticHoleFraction = 0.25f;

OutlineVertex PointVertex(int x, int y)
{
    OutlineVertex vertex = {};
    vertex.x = static_cast<float>(x);
    vertex.y = static_cast<float>(y);
    return vertex;
}

void ReverseInPlace(dynamic_array<OutlineVertex>& points)
{
    for (size_t i = 0, j = points.size(); i + 1 < j; ++i, --j)
    {
        const OutlineVertex swapped = points[i];
        points[i] = points[j - 1];
        points[j - 1] = swapped;
    }
}

// The corners of a traced loop: where its direction leaves a run of one code and its neighbour.
void FindCorners(const dynamic_array<OutlineVertex>& points, dynamic_array<int32_t>& corners)
{
    const int32_t n = static_cast<int32_t>(points.size());
    corners.push_back(0);
    bool flags[8] = {};
    int run = -1;
    for (int32_t j = 0; j < n; ++j)
    {
        const OutlineVertex& a = points[static_cast<size_t>(j)];
        const OutlineVertex& b = points[static_cast<size_t>((j + 1) % n)];
        if (a.x == b.x && a.y == b.y)
            continue;
        const int code = DirectionCode(static_cast<int>(a.x) - static_cast<int>(b.x),
                                       static_cast<int>(a.y) - static_cast<int>(b.y));
        flags[code] = true;
        if (run < 0)
        {
            run = code;
            continue;
        }
        int flagCount = 0;
        for (bool flag : flags)
            flagCount += flag ? 1 : 0;
        const int difference = (code - run + 8) % 8;
        if (code == run || ((difference == 1 || difference == 7) && flagCount <= 2))
            continue;
        for (bool& flag : flags)
            flag = false;
        corners.push_back(j);
        run = -1;
    }
}

// The span's deviation split as one step: the first k with the largest deviation from the chord,
// or -1 when the span is kept whole (its end is then kept).
int32_t SplitPoint(const OutlineContour& contour, int32_t first, int32_t last)
{
    const int32_t n = contour.Count();
    if (last == first || last == (first + 1) % n)
        return -1;
    const OutlineVertex& a = contour.points[static_cast<size_t>(first)];
    const OutlineVertex& b = contour.points[static_cast<size_t>(last)];
    const float chordX = b.x - a.x;
    const float chordY = b.y - a.y;
    float largest = -1.0f;
    int32_t split = first;
    for (int32_t k = first;; k = (k + 1) % n)
    {
        const OutlineVertex& p = contour.points[static_cast<size_t>(k)];
        const float deviation = fabsf(chordX * (p.y - a.y) - chordY * (p.x - a.x));
        if (deviation > largest)
        {
            largest = deviation;
            split = k;
        }
        if (k == last)
            break;
    }
    const double extent = std::fabs(static_cast<double>(b.x) - a.x) > std::fabs(static_cast<double>(b.y) - a.y)
                              ? std::fabs(static_cast<double>(b.x) - a.x)
                              : std::fabs(static_cast<double>(b.y) - a.y);
    const float limit = static_cast<float>(extent * 0.5);
    return largest > limit ? split : -1;
}
} // namespace

bool OutlineGrid::Resize(int width, int height)
{
    m_Width = 0;
    m_Height = 0;
    m_Bits.clear();
    if (width <= 0 || height <= 0)
        return width == 0 || height == 0;
    const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t words = (bits + 31) / 32;
    m_Bits.resize(words);
    if (m_Bits.size() != words)
        return false;
    memset(m_Bits.data(), 0, words * sizeof(uint32_t));
    m_Width = width;
    m_Height = height;
    return true;
}

bool OutlineGrid::Build(const uint8_t* pixels, int width, int height, uint8_t alphaThreshold, int dilation)
{
    if (width <= 0 || height <= 0 || !Resize(width + 1, height + 1))
    {
        Resize(0, 0);
        return false;
    }
    OutlineGrid mask(kMemTempAlloc);
    if (!mask.Resize(width, height))
    {
        Resize(0, 0);
        return false;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] > alphaThreshold)
                mask.Set(x, y);

    if (dilation != 0)
    {
        // City-block distances to the nearest set pixel in two passes.
        dynamic_array<uint32_t> distances(kMemDefault);
        distances.resize_uninitialized(static_cast<size_t>(width) * height);
        if (distances.size() == static_cast<size_t>(width) * height)
        {
            uint32_t* d = distances.data();
            const uint32_t far = static_cast<uint32_t>(width) + static_cast<uint32_t>(height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    uint32_t& value = d[static_cast<size_t>(y) * width + x];
                    if (mask.Get(x, y))
                    {
                        value = 0;
                        continue;
                    }
                    value = far;
                    if (y > 0 && d[static_cast<size_t>(y - 1) * width + x] + 1 < value)
                        value = d[static_cast<size_t>(y - 1) * width + x] + 1;
                    if (x > 0 && d[static_cast<size_t>(y) * width + x - 1] + 1 < value)
                        value = d[static_cast<size_t>(y) * width + x - 1] + 1;
                }
            for (int y = height - 1; y >= 0; --y)
                for (int x = width - 1; x >= 0; --x)
                {
                    uint32_t& value = d[static_cast<size_t>(y) * width + x];
                    if (y + 1 < height && d[static_cast<size_t>(y + 1) * width + x] + 1 < value)
                        value = d[static_cast<size_t>(y + 1) * width + x] + 1;
                    if (x + 1 < width && d[static_cast<size_t>(y) * width + x + 1] + 1 < value)
                        value = d[static_cast<size_t>(y) * width + x + 1] + 1;
                }
            const uint32_t reach = static_cast<uint32_t>(dilation);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (d[static_cast<size_t>(y) * width + x] <= reach)
                        mask.Set(x, y);
        }
    }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask.Get(x, y))
            {
                Set(x, y);
                Set(x + 1, y);
                Set(x, y + 1);
                Set(x + 1, y + 1);
            }
    return true;
}

bool OutlineGrid::CopyFrom(const OutlineGrid& other)
{
    if (!Resize(other.m_Width, other.m_Height))
        return false;
    if (!m_Bits.empty())
        memcpy(m_Bits.data(), other.m_Bits.data(), m_Bits.size() * sizeof(uint32_t));
    return true;
}

int64_t OutlineGrid::FindFirstSet(int64_t from) const
{
    const int64_t bitCount = static_cast<int64_t>(m_Width) * m_Height;
    if (from < 0)
        from = 0;
    for (int64_t word = from >> 5; word < static_cast<int64_t>(m_Bits.size()); ++word)
    {
        uint32_t bits = m_Bits[static_cast<size_t>(word)];
        if (word == (from >> 5))
            bits &= ~0u << (from & 31);
        if (bits != 0)
        {
            const int64_t bit = word * 32 + __builtin_ctz(bits);
            return bit < bitCount ? bit : -1;
        }
    }
    return -1;
}

void OutlineContour::ComputeNormal(int32_t i)
{
    if (Count() < 3)
        return;
    const OutlineVertex& p = At(i - 1);
    const OutlineVertex& v = At(i);
    const OutlineVertex& n = At(i + 1);
    float u1x = v.y - p.y;
    float u1y = -(v.x - p.x);
    float u2x = n.y - v.y;
    float u2y = -(n.x - v.x);
    const float length1 = Length(u1x, u1y);
    if (length1 > 1e-5f)
    {
        u1x /= length1;
        u1y /= length1;
    }
    else
        u1x = u1y = 0.0f;
    const float length2 = Length(u2x, u2y);
    if (length2 > 1e-5f)
    {
        u2x /= length2;
        u2y /= length2;
    }
    else
        u2x = u2y = 0.0f;
    float nx = u1x + u2x;
    float ny = u1y + u2y;
    const float length = Length(nx, ny);
    if (length > 1e-5f)
    {
        nx /= length;
        ny /= length;
    }
    else
        nx = ny = 0.0f;
    OutlineVertex& vertex = At(i);
    vertex.normalX = nx;
    vertex.normalY = ny;
}

void OutlineContour::UpdateBounds()
{
    if (points.empty())
    {
        minX = static_cast<float>(width);
        minY = static_cast<float>(height);
        maxX = 0.0f;
        maxY = 0.0f;
        return;
    }
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (const OutlineVertex& vertex : points)
    {
        minX = vertex.x < minX ? vertex.x : minX;
        maxX = vertex.x > maxX ? vertex.x : maxX;
        minY = vertex.y < minY ? vertex.y : minY;
        maxY = vertex.y > maxY ? vertex.y : maxY;
    }
    const auto clamp = [](float value, int32_t limit) {
        if (value < 0.0f)
            return 0.0f;
        return value > static_cast<float>(limit) ? static_cast<float>(limit) : value;
    };
    minX = clamp(minX, width);
    maxX = clamp(maxX, width);
    minY = clamp(minY, height);
    maxY = clamp(maxY, height);
}

void OutlineContour::SetSize(int32_t blockWidth, int32_t blockHeight)
{
    width = blockWidth;
    height = blockHeight;
    UpdateBounds();
}

void SplitByDeviation(const OutlineContour& contour, dynamic_array<int32_t>& kept, int32_t first, int32_t last)
{
    if (contour.Count() == 0)
        return;
    // The spans still to split, the next one on top: a span that splits becomes its two halves with
    // the first on top, so the kept indices come in the order the halves would be visited.
    struct Span
    {
        int32_t first;
        int32_t last;
    };
    dynamic_array<Span> pending(kMemTempAlloc);
    pending.push_back(Span{first, last});
    while (!pending.empty())
    {
        const Span span = pending.back();
        pending.pop_back();
        const int32_t split = SplitPoint(contour, span.first, span.last);
        if (split < 0)
        {
            kept.push_back(span.last);
            continue;
        }
        pending.push_back(Span{split, span.last});
        pending.push_back(Span{span.first, split});
    }
}

OutlineGenerator::OutlineGenerator() : m_Contours(kMemDefault), m_SourceGrid(kMemDefault), m_WorkingGrid(kMemDefault) {}

bool OutlineGenerator::FindNextBoundaryPoint(int previousX, int previousY, int currentX, int currentY, int& nextX,
                                             int& nextY) const
{
    const int k = DirectionCode(previousX - currentX, previousY - currentY);
    if (k < 0)
        return false;
    for (int step = 1; step <= 8; ++step)
    {
        const int code = (k + step) % 8;
        const int x = currentX + kNeighbourX[code];
        const int y = currentY + kNeighbourY[code];
        if (m_WorkingGrid.Contains(x, y) && m_WorkingGrid.Get(x, y))
        {
            nextX = x;
            nextY = y;
            return true;
        }
    }
    return false;
}

void OutlineGenerator::EraseTracedRegion(const dynamic_array<OutlineVertex>& traced)
{
    const size_t n = traced.size();
    if (n == 0)
        return;
    const int reference = static_cast<int>(traced[0].x);
    int previousRow = static_cast<int>(traced[n - 1].y);
    const auto toggleSpan = [this, reference](int row, int column) {
        const int from = reference < column ? reference : column;
        const int to = reference < column ? column : reference;
        for (int x = from; x < to; ++x)
            if (m_WorkingGrid.Contains(x, row))
                m_WorkingGrid.Toggle(x, row);
    };
    size_t i = 0;
    while (i < n)
    {
        const int row = static_cast<int>(traced[i].y);
        int crossing = static_cast<int>(traced[i].x);
        size_t end = i + 1;
        for (; end < n && static_cast<int>(traced[end].y) == row; ++end)
        {
            const int x = static_cast<int>(traced[end].x);
            if (x > crossing && row > previousRow)
                crossing = x;
            else if (x < crossing && previousRow > row)
                crossing = x;
        }
        toggleSpan(row, crossing);
        if (end >= n)
            break;
        if (row != previousRow)
        {
            // The contour turns back when the next run returns to the row it came from.
            if (static_cast<int>(traced[end].y) == previousRow)
                toggleSpan(row, crossing);
            previousRow = row;
        }
        i = end;
    }
    for (const OutlineVertex& point : traced)
    {
        const int x = static_cast<int>(point.x);
        const int y = static_cast<int>(point.y);
        if (m_WorkingGrid.Contains(x, y))
            m_WorkingGrid.Clear(x, y);
    }
}

void OutlineGenerator::Generate(const uint8_t* pixels, int width, int height, float reduction, uint8_t alphaThreshold,
                                bool keepHoles, int dilation, float offset, int32_t mode)
{
    m_Contours.clear();
    if (pixels == nullptr || !m_SourceGrid.Build(pixels, width, height, alphaThreshold, dilation))
        return;
    // The working grid starts as the source grid is built; a copy is the same bits for less work.
    if (!m_WorkingGrid.CopyFrom(m_SourceGrid))
        return;
    const bool automatic = reduction < 0.0f;
    float totalArea = 0.0f;
    const int gridWidth = m_WorkingGrid.GetWidth();
    // A boundary step never revisits a corner from the same side twice; a trace longer than this
    // could only come from a fault, and ends there.
    const int64_t maximumSteps = 8 * static_cast<int64_t>(gridWidth) * m_WorkingGrid.GetHeight() + 8;
    dynamic_array<OutlineVertex> traced(kMemTempAlloc);
    dynamic_array<int32_t> corners(kMemTempAlloc);
    dynamic_array<int32_t> kept(kMemTempAlloc);
    // Every start is the first set bit of the working grid. Erasing a region flips only cells at or
    // after its start in bit order, so the next search may begin at the last start and still finds
    // what a search from bit 0 would.
    int64_t searchFrom = 0;
    for (;;)
    {
        const int64_t start = m_WorkingGrid.FindFirstSet(searchFrom);
        if (start < 0)
            break;
        searchFrom = start;
        const int startX = static_cast<int>(start % gridWidth);
        const int startY = static_cast<int>(start / gridWidth);
        const int32_t kind = m_SourceGrid.Get(startX, startY) ? kOutlineKindOuter : kOutlineKindHole;

        traced.clear();
        int previousX = startX - 1;
        int previousY = startY;
        int currentX = startX;
        int currentY = startY;
        float signedArea = 0.0f;
        for (int64_t step = 0; step < maximumSteps; ++step)
        {
            traced.push_back(PointVertex(currentX, currentY));
            int nextX = 0;
            int nextY = 0;
            if (!FindNextBoundaryPoint(previousX, previousY, currentX, currentY, nextX, nextY))
                break;
            signedArea += (static_cast<float>(currentX) * static_cast<float>(nextY) -
                           static_cast<float>(currentY) * static_cast<float>(nextX)) *
                          0.5f;
            if (nextX == startX && nextY == startY)
                break;
            previousX = currentX;
            previousY = currentY;
            currentX = nextX;
            currentY = nextY;
        }
        EraseTracedRegion(traced);

        const float area = fabsf(signedArea);
        if (area < kMinimumContourArea)
            continue;
        if ((kind == kOutlineKindOuter && signedArea < 0.0f) || (kind == kOutlineKindHole && signedArea > 0.0f))
            ReverseInPlace(traced);
        if (kind == kOutlineKindHole)
        {
            if (!keepHoles)
                continue;
            if (automatic && area < kMinimumAutomaticHoleFraction * static_cast<float>(width) * static_cast<float>(height))
                continue;
            totalArea += -area;
        }
        else
            totalArea += area;

        OutlineContour& contour = m_Contours.emplace_back(kMemDefault);
        contour.kind = kind;
        contour.area = area;
        contour.width = width;
        contour.height = height;
        contour.points = traced;
        if (contour.Count() >= 3)
        {
            corners.clear();
            kept.clear();
            FindCorners(contour.points, corners);
            const int32_t m = static_cast<int32_t>(corners.size());
            for (int32_t c = 1; c < m; ++c)
                SplitByDeviation(contour, kept, corners[static_cast<size_t>(c - 1)], corners[static_cast<size_t>(c)]);
            SplitByDeviation(contour, kept, corners[static_cast<size_t>(m - 1)], corners[0]);
            dynamic_array<OutlineVertex> significant(kMemDefault);
            significant.reserve(kept.size());
            for (int32_t index : kept)
                significant.push_back(contour.points[static_cast<size_t>(index)]);
            contour.points.swap(significant);
            for (int32_t v = 0; v < contour.Count(); ++v)
                contour.ComputeNormal(v);
            for (OutlineVertex& vertex : contour.points)
            {
                vertex.x += offset * vertex.normalX;
                vertex.y += offset * vertex.normalY;
            }
        }
        contour.UpdateBounds();
        contour.basePoints = contour.points;
    }

    if (automatic)
    {
        float sum = 0.0f;
        for (const OutlineContour& contour : m_Contours)
            sum += contour.kind == kOutlineKindHole ? 2.0f : static_cast<float>(contour.Count() - 2);
        reduction = 1.0f - totalArea * kAutomaticReductionPerArea / sum;
        if (reduction < 0.0f)
            reduction = 0.0f;
        else if (reduction > 1.0f)
            reduction = 1.0f;
    }
    for (OutlineContour& contour : m_Contours)
        contour.Simplify(reduction, mode);
    for (OutlineContour& contour : m_Contours)
        for (OutlineVertex& vertex : contour.points)
        {
            vertex.x = floorf(vertex.x + 0.5f);
            vertex.y = floorf(vertex.y + 0.5f);
        }
}
