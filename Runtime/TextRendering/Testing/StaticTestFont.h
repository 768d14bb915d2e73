#pragma once
// The font tests' fixture with the static test font of StaticTestFontData.h.

#include "Runtime/TextRendering/Testing/FontTestSupport.h"
#include "Runtime/TextRendering/Testing/StaticTestFontData.h"

namespace FontTestSupport
{
class StaticTestFontTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_Font = MakeFont();
        ASSERT_NE(nullptr, m_Font);
        FillStaticTestFont(*m_Font);
    }

    FontImpl& Impl() { return *m_Font->GetImpl(); }

    Font* m_Font = nullptr;
};

} // namespace FontTestSupport
