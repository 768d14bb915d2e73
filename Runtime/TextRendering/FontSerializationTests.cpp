// The stored form of a Font, over fixtures of the serialized-file writer: round trips in both byte
// orders and through the checked reader, the layout of its fields and references, the dynamic
// font's empty character table, the conversions of older versions, and damaged counts.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <cstring>
#include <utility>

using namespace FontTestSupport;

namespace font_serialization_tests
{
// One object as the writer stores it: its data in both byte orders and its type tree.
struct Fixture
{
    dynamic_array<uint8_t> native{kMemTest};
    dynamic_array<uint8_t> swapped{kMemTest};
    TypeTree tree{kMemTypeTree};
};

template<class T>
Fixture WriteFixture(T& object, uint32_t flags = 0)
{
    Fixture fixture;
    SerializedFileWriter writer;
    writer.SetTransferFlags(flags);
    writer.AddObject(1, kFontClassID, object);
    fixture.native = writer.GetObject(0).nativeData;
    fixture.swapped = writer.GetObject(0).swappedData;
    fixture.tree = writer.GetType(0).tree;
    return fixture;
}

enum class ReadKind
{
    kPlain,
    kSwapped,
    kChecked,
    kCheckedSwapped,
};
const ReadKind kEveryRead[] = {ReadKind::kPlain, ReadKind::kSwapped, ReadKind::kChecked, ReadKind::kCheckedSwapped};
const char* NameOf(ReadKind kind)
{
    switch (kind)
    {
    case ReadKind::kPlain:
        return "plain";
    case ReadKind::kSwapped:
        return "swapped";
    case ReadKind::kChecked:
        return "checked";
    default:
        return "checked swapped";
    }
}

// True when the read took exactly the object's bytes (or the checked read met no damage).
bool ReadFixture(Font& font, const Fixture& fixture, ReadKind kind, uint32_t flags = 0)
{
    const bool swapped = kind == ReadKind::kSwapped || kind == ReadKind::kCheckedSwapped;
    const dynamic_array<uint8_t>& bytes = swapped ? fixture.swapped : fixture.native;
    MemoryCacheReader cache(bytes);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if (kind == ReadKind::kChecked || kind == ReadKind::kCheckedSwapped)
        return SafeReadObject(font, fixture.tree.Root(), cache, 0, size, flags | (swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemBaseObject);
        reader.GetCachedReader().InitRead(cache, 0, size);
        font.SerializeReadSwapped(reader);
        const bool inside = !reader.GetCachedReader().IsOutOfBounds();
        return reader.GetCachedReader().End() == size && inside;
    }
    StreamedBinaryReader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cache, 0, size);
    font.SerializeRead(reader);
    const bool inside = !reader.GetCachedReader().IsOutOfBounds();
    return reader.GetCachedReader().End() == size && inside;
}

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}
void SetWordAt(dynamic_array<uint8_t>& bytes, size_t at, uint32_t value)
{
    memcpy(bytes.data() + at, &value, 4);
}

// Positions in the data of a font with an empty name (the name's count takes 4 bytes).
enum : size_t
{
    kLineSpacingAt = 4,
    kMaterialAt = 8,
    kFontSizeAt = 20,
    kTextureAt = 24,
    kConvertCaseAt = 52,
    kCharacterCountAt = 56,
};

class FontSerializationTest : public FontTest
{
protected:
    // A static font with one of everything.
    Font* MakeFullFont()
    {
        Font* font = MakeFont();
        FontImpl& impl = *font->GetImpl();
        font->m_LineSpacing = 17.5f;
        font->m_FontSize = 12;
        font->m_DefaultMaterial = 1234;
        font->m_Texture = 5678;
        impl.m_AsciiStartOffset = 32;
        impl.m_Tracking = 1.25f;
        impl.m_CharacterSpacing = 2;
        impl.m_CharacterPadding = 3;
        impl.m_ConvertCase = kFontConvertCaseUpper;
        CharacterInfo info;
        info.index = 33;
        info.uv = Rectf(0.25f, 0.5f, 0.125f, -0.0625f);
        info.vert = Rectf(1.0f, -2.0f, 9.0f, -11.0f);
        info.advance = 10.5f;
        info.flipped = true;
        impl.m_CharacterRects.push_back(info);
        impl.m_KerningValues.push_back(KerningEntry{65, 86, -1.5f});
        impl.m_PixelScale = 0.5f;
        const char data[] = {'a', 'b', 'c'};
        impl.m_FontData.assign(data, data + 3);
        impl.m_Ascent = 11.0f;
        impl.m_Descent = -3.0f;
        impl.m_DefaultStyle = 3;
        impl.m_FontNames.push_back(InlineString("Ab", kMemFont));
        impl.m_FallbackFonts.push_back(4321);
        impl.m_FontRenderingMode = 2;
        return font;
    }

    void ExpectSameFont(Font& expected, Font& actual, const char* context)
    {
        SCOPED_TRACE(context);
        const FontImpl& a = *expected.GetImpl();
        const FontImpl& b = *actual.GetImpl();
        EXPECT_STREQ(expected.GetName(), actual.GetName());
        EXPECT_EQ(expected.m_LineSpacing, actual.m_LineSpacing);
        EXPECT_EQ(expected.m_FontSize, actual.m_FontSize);
        EXPECT_EQ(expected.m_DefaultMaterial, actual.m_DefaultMaterial);
        EXPECT_EQ(expected.m_Texture, actual.m_Texture);
        EXPECT_EQ(a.m_AsciiStartOffset, b.m_AsciiStartOffset);
        EXPECT_EQ(a.m_Tracking, b.m_Tracking);
        EXPECT_EQ(a.m_CharacterSpacing, b.m_CharacterSpacing);
        EXPECT_EQ(a.m_CharacterPadding, b.m_CharacterPadding);
        EXPECT_EQ(a.m_ConvertCase, b.m_ConvertCase);
        ASSERT_EQ(a.m_CharacterRects.size(), b.m_CharacterRects.size());
        for (size_t i = 0; i < a.m_CharacterRects.size(); ++i)
        {
            const CharacterInfo& x = a.m_CharacterRects[i];
            const CharacterInfo& y = b.m_CharacterRects[i];
            EXPECT_EQ(x.index, y.index);
            EXPECT_TRUE(x.uv == y.uv);
            EXPECT_TRUE(x.vert == y.vert);
            EXPECT_EQ(x.advance, y.advance);
            EXPECT_EQ(x.flipped, y.flipped);
            // Not stored: the default element's values.
            EXPECT_EQ(0, y.size);
            EXPECT_EQ(1.0f, y.scale);
        }
        ASSERT_EQ(a.m_KerningValues.size(), b.m_KerningValues.size());
        for (size_t i = 0; i < a.m_KerningValues.size(); ++i)
        {
            EXPECT_EQ(a.m_KerningValues[i].first, b.m_KerningValues[i].first);
            EXPECT_EQ(a.m_KerningValues[i].second, b.m_KerningValues[i].second);
            EXPECT_EQ(a.m_KerningValues[i].adjustment, b.m_KerningValues[i].adjustment);
        }
        EXPECT_EQ(a.m_PixelScale, b.m_PixelScale);
        EXPECT_EQ(std::string(a.m_FontData.begin(), a.m_FontData.end()), std::string(b.m_FontData.begin(), b.m_FontData.end()));
        EXPECT_EQ(a.m_Ascent, b.m_Ascent);
        EXPECT_EQ(a.m_Descent, b.m_Descent);
        EXPECT_EQ(a.m_DefaultStyle, b.m_DefaultStyle);
        ASSERT_EQ(a.m_FontNames.size(), b.m_FontNames.size());
        for (size_t i = 0; i < a.m_FontNames.size(); ++i)
            EXPECT_STREQ(a.m_FontNames[i].c_str(), b.m_FontNames[i].c_str());
        ASSERT_EQ(a.m_FallbackFonts.size(), b.m_FallbackFonts.size());
        for (size_t i = 0; i < a.m_FallbackFonts.size(); ++i)
            EXPECT_EQ(a.m_FallbackFonts[i], b.m_FallbackFonts[i]);
        EXPECT_EQ(a.m_FontRenderingMode, b.m_FontRenderingMode);
    }
};

TEST_F(FontSerializationTest, EveryReadGivesBackWhatWasWritten)
{
    Font* source = MakeFullFont();
    source->SetName("Stored Font");
    const Fixture fixture = WriteFixture(*source);
    for (ReadKind kind : kEveryRead)
    {
        Font* copy = MakeFont();
        EXPECT_TRUE(ReadFixture(*copy, fixture, kind)) << NameOf(kind);
        ExpectSameFont(*source, *copy, NameOf(kind));
    }
    // The swapped data is the native data with every multi-byte value reversed: the line spacing's
    // bytes stand the other way round.
    uint32_t native = 0;
    uint32_t swapped = 0;
    // "Stored Font": 4 + 11 bytes, aligned to 16.
    memcpy(&native, fixture.native.data() + 16, 4);
    memcpy(&swapped, fixture.swapped.data() + 16, 4);
    EXPECT_EQ(__builtin_bswap32(native), swapped);
}

TEST_F(FontSerializationTest, AnEmptyFontStoresNinetyTwoBytesAfterItsNameAndItsSizeAsAFloat)
{
    Font* font = MakeFont();
    font->m_FontSize = 12;
    const Fixture fixture = WriteFixture(*font);
    EXPECT_EQ(4u + 92u, fixture.native.size());
    float size = 0.0f;
    memcpy(&size, fixture.native.data() + kFontSizeAt, 4);
    EXPECT_EQ(12.0f, size);
    // Version 5 under the root, the field order of the stored form.
    const TypeTreeIterator root = fixture.tree.Root();
    EXPECT_STREQ("Font", root.Type());
    EXPECT_EQ(5, root.GetNode().m_Version);
    const char* const expected[] = {"m_Name",          "m_LineSpacing",     "m_DefaultMaterial",  "m_FontSize",
                                    "m_Texture",       "m_AsciiStartOffset", "m_Tracking",        "m_CharacterSpacing",
                                    "m_CharacterPadding", "m_ConvertCase",   "m_CharacterRects",  "m_KerningValues",
                                    "m_PixelScale",    "m_FontData",        "m_Ascent",           "m_Descent",
                                    "m_DefaultStyle",  "m_FontNames",       "m_FallbackFonts",    "m_FontRenderingMode"};
    size_t count = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling(), ++count)
    {
        ASSERT_LT(count, sizeof(expected) / sizeof(expected[0]));
        EXPECT_STREQ(expected[count], child.Name());
    }
    EXPECT_EQ(20u, count);
}

// A dynamic font writes no records; one stored with records reads them past and keeps none.
TEST_F(FontSerializationTest, ADynamicFontStoresAndKeepsNoCharacterRecords)
{
    Font* dynamic = MakeFullFont();
    dynamic->GetImpl()->m_ConvertCase = kFontConvertCaseDynamic;
    const Fixture written = WriteFixture(*dynamic);
    EXPECT_EQ(0u, WordAt(written.native, kCharacterCountAt));

    // A static font's data with the case conversion made -2: its record is stored but not kept.
    Font* stored = MakeFullFont();
    Fixture fixture = WriteFixture(*stored);
    ASSERT_EQ(1u, WordAt(fixture.native, kCharacterCountAt));
    SetWordAt(fixture.native, kConvertCaseAt, static_cast<uint32_t>(kFontConvertCaseDynamic));
    SetWordAt(fixture.swapped, kConvertCaseAt, __builtin_bswap32(static_cast<uint32_t>(kFontConvertCaseDynamic)));
    for (ReadKind kind : kEveryRead)
    {
        Font* copy = MakeFont();
        EXPECT_TRUE(ReadFixture(*copy, fixture, kind)) << NameOf(kind);
        EXPECT_TRUE(copy->GetImpl()->m_CharacterRects.empty()) << NameOf(kind);
        EXPECT_EQ(2, copy->GetImpl()->m_FontRenderingMode) << NameOf(kind);
        ASSERT_EQ(1u, copy->GetImpl()->m_FontNames.size()) << NameOf(kind);
        EXPECT_STREQ("Ab", copy->GetImpl()->m_FontNames[0].c_str()) << NameOf(kind);
    }
}

// Same-file references go as (0, local id) under the file option, as the instance id and 0 without.
TEST_F(FontSerializationTest, ReferencesAreFileReferencesOnlyUnderTheFileOption)
{
    class Translator final : public FileReferenceTranslator
    {
    public:
        FileReference InstanceIDToFileReference(int32_t instanceID) override
        {
            return instanceID == 5678 ? FileReference{0, 44} : FileReference{0, 0};
        }
        int32_t FileReferenceToInstanceID(const FileReference& reference) override
        {
            return reference.fileID == 0 && reference.localID == 44 ? 5678 : 0;
        }
    } translator;
    FileReferenceTranslator* previous = GetFileReferenceTranslator();
    SetFileReferenceTranslator(&translator);
    Font* font = MakeFont();
    font->m_Texture = 5678;
    const Fixture files = WriteFixture(*font, kTransferFlagFileReferences);
    const Fixture plain = WriteFixture(*font, 0);
    int64_t pathID = 0;
    EXPECT_EQ(0u, WordAt(files.native, kTextureAt));
    memcpy(&pathID, files.native.data() + kTextureAt + 4, 8);
    EXPECT_EQ(44, pathID);
    EXPECT_EQ(5678u, WordAt(plain.native, kTextureAt));
    memcpy(&pathID, plain.native.data() + kTextureAt + 4, 8);
    EXPECT_EQ(0, pathID);
    for (ReadKind kind : kEveryRead)
    {
        Font* copy = MakeFont();
        EXPECT_TRUE(ReadFixture(*copy, files, kind, kTransferFlagFileReferences)) << NameOf(kind);
        EXPECT_EQ(5678, copy->m_Texture) << NameOf(kind);
        Font* other = MakeFont();
        EXPECT_TRUE(ReadFixture(*other, plain, kind, 0)) << NameOf(kind);
        EXPECT_EQ(5678, other->m_Texture) << NameOf(kind);
    }
    SetFileReferenceTranslator(previous);
}

TEST_F(FontSerializationTest, RemappingOffersTheMaterialThenTheTextureAndFallbacksWithFlagOne)
{
    class Recorder final : public RemapFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
        {
            offered.push_back({instanceID, metaFlags});
            return instanceID + 1;
        }
        std::vector<std::pair<int32_t, uint32_t>> offered;
    } recorder;
    Font* font = MakeFullFont();
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    font->SerializeRemap(remapper);
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{1234, 0u}, {5678, 1u}, {4321, 1u}};
    EXPECT_EQ(expected, recorder.offered);
    EXPECT_EQ(1235, font->m_DefaultMaterial);
    EXPECT_EQ(5679, font->m_Texture);
    EXPECT_EQ(4322, font->GetImpl()->m_FallbackFonts[0]);
}

TEST_F(FontSerializationTest, KerningStoredOutOfOrderIsReadAsStored)
{
    Font* font = MakeFont();
    font->GetImpl()->m_KerningValues = {KerningEntry{90, 1, 1.0f}, KerningEntry{65, 2, 2.0f}};
    const Fixture fixture = WriteFixture(*font);
    for (ReadKind kind : kEveryRead)
    {
        Font* copy = MakeFont();
        EXPECT_TRUE(ReadFixture(*copy, fixture, kind)) << NameOf(kind);
        const std::vector<KerningEntry>& kerning = copy->GetImpl()->m_KerningValues;
        ASSERT_EQ(2u, kerning.size()) << NameOf(kind);
        EXPECT_EQ(90, kerning[0].first) << NameOf(kind);
        EXPECT_EQ(65, kerning[1].first) << NameOf(kind);
    }
}

// Counts and lengths beyond the bytes that remain (or the string limit) fail the read as a
// corrupted file before anything is sized by them.
TEST_F(FontSerializationTest, StoredCountsBeyondTheDataFailTheReadAsCorrupted)
{
    Font* source = MakeFullFont();
    const Fixture fixture = WriteFixture(*source);
    ASSERT_EQ(172u, fixture.native.size());
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"character table count", kCharacterCountAt, 0x7FFFFFFFu},
        {"character table count, one past the data", kCharacterCountAt, 4u},
        {"negative character table count", kCharacterCountAt, 0xFFFFFFFFu},
        {"kerning count", 104, 0x1FFFFFFFu},
        {"font data count", 120, 53u},
        {"font name count", 140, 0x40000000u},
        {"font name length over the string limit", 144, 0x3FFFFFFDu},
        {"font name length past the data", 144, 25u},
        {"fallback font count", 152, 2u},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        Fixture damaged = fixture;
        SetWordAt(damaged.native, row.at, row.value);
        for (ReadKind kind : {ReadKind::kPlain, ReadKind::kChecked})
        {
            Font* copy = MakeFont();
            QuietConsole quiet;
            LogCapture log;
            EXPECT_FALSE(ReadFixture(*copy, damaged, kind)) << NameOf(kind);
            bool reported = false;
            for (const CapturedLogEntry& entry : log.Entries())
                reported = reported || entry.message.find("is corrupted!") != std::string::npos;
            EXPECT_TRUE(reported) << NameOf(kind);
            // Nothing was sized beyond what the object's bytes could hold.
            const FontImpl& impl = *copy->GetImpl();
            const size_t bytes = fixture.native.size();
            EXPECT_LE(impl.m_CharacterRects.size(), bytes);
            EXPECT_LE(impl.m_KerningValues.size(), bytes);
            EXPECT_LE(impl.m_FontData.size(), bytes);
            EXPECT_LE(impl.m_FontNames.size(), bytes);
            for (const InlineString& name : impl.m_FontNames)
                EXPECT_LE(name.size(), bytes);
            EXPECT_LE(impl.m_FallbackFonts.size(), bytes);
        }
    }
}

// --- Data of older versions --------------------------------------------------------------------

// A "CharacterInfo" as older versions stored it: its version, and "advance" or "width" or both. The
// type tree describes a default element, so the layout is the test's, not the record's.
struct StoredOldCharacter
{
    static inline int s_Version = 2;
    static inline bool s_StoresAdvance = true;
    static inline bool s_StoresWidth = false;

    uint32_t index = 0;
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    float width = 0.0f;
    bool flipped = false;

    static const char* GetTypeName() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(s_Version);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        if (s_StoresWidth)
            transfer.Transfer(width, "width");
        if (s_StoresAdvance)
            transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
    }
};

// A "Font" as older versions stored it, with the fields a case sets.
struct StoredOldFont
{
    int version = 5;
    InlineString name{kMemTest};
    float lineSpacing = 0.0f;
    float fontSize = 0.0f;
    int32_t asciiStartOffset = 0;
    int32_t convertCase = 0;
    dynamic_array<StoredOldCharacter> characters{kMemTest};
    float ascent = 0.0f;
    bool storesDescent = true;
    float descent = 0.0f;
    // The grid fields of versions up to 3.
    bool storesGrid = false;
    bool gridFont = false;
    int32_t columns = 0;
    int32_t rows = 0;
    dynamic_array<std::pair<int32_t, float>> perCharacterKerning{kMemTest};

    static const char* GetTypeName() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(characters, "m_CharacterRects");
        transfer.Transfer(ascent, "m_Ascent");
        if (storesDescent)
            transfer.Transfer(descent, "m_Descent");
        if (storesGrid)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Transfer(columns, "m_FontCountX");
            transfer.Transfer(rows, "m_FontCountY");
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
        }
    }
};

class OldFontVersionTest : public FontSerializationTest
{
protected:
    Font* ReadOld(StoredOldFont& stored, bool swapped = false)
    {
        const Fixture fixture = WriteFixture(stored);
        Font* font = MakeFont();
        EXPECT_TRUE(ReadFixture(*font, fixture, swapped ? ReadKind::kCheckedSwapped : ReadKind::kChecked));
        return font;
    }
};

TEST_F(OldFontVersionTest, VersionOneLineSpacingGainsOne)
{
    const struct
    {
        int version;
        float expected;
    } cases[] = {{1, 16.0f}, {2, 15.0f}, {5, 15.0f}};
    for (const auto& row : cases)
    {
        StoredOldFont stored;
        stored.version = row.version;
        stored.lineSpacing = 15.0f;
        Font* font = ReadOld(stored);
        EXPECT_EQ(row.expected, font->m_LineSpacing) << row.version;
    }
}

// Up to version 4 the descent is the ascent less the (adjusted) line spacing; from version 5 a
// missing descent keeps the value in memory.
TEST_F(OldFontVersionTest, TheDescentOfVersionFourAndBelowComesFromAscentAndLineSpacing)
{
    const struct
    {
        int version;
        bool storesDescent;
        float lineSpacing;
        float expected;
    } cases[] = {{4, false, 16.0f, -4.0f}, {4, true, 16.0f, -4.0f}, {1, false, 15.0f, -4.0f},
                 {5, false, 16.0f, 7.0f}, {5, true, 16.0f, 2.5f}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.version);
        StoredOldFont stored;
        stored.version = row.version;
        stored.ascent = 12.0f;
        stored.lineSpacing = row.lineSpacing;
        stored.storesDescent = row.storesDescent;
        stored.descent = 2.5f;
        const Fixture fixture = WriteFixture(stored);
        Font* font = MakeFont();
        font->GetImpl()->m_Descent = 7.0f;
        EXPECT_TRUE(ReadFixture(*font, fixture, ReadKind::kChecked));
        EXPECT_EQ(row.expected, font->GetImpl()->m_Descent);
    }
}

TEST_F(OldFontVersionTest, AVersionThreeGridFontBecomesOneRecordPerCell)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        StoredOldFont stored;
        stored.version = 3;
        stored.asciiStartOffset = 32;
        StoredOldCharacter before;
        before.index = 500;
        stored.characters.push_back(before);
        stored.storesGrid = true;
        stored.gridFont = true;
        stored.columns = 16;
        stored.rows = 16;
        stored.perCharacterKerning.push_back({65, 0.5f});
        // Pairs naming the first and the last cell apply; those just outside the grid do not.
        stored.perCharacterKerning.push_back({32, 0.25f});
        stored.perCharacterKerning.push_back({32 + 255, 0.75f});
        stored.perCharacterKerning.push_back({31, 9.0f});
        stored.perCharacterKerning.push_back({32 + 256, 9.0f});
        Font* font = ReadOld(stored, swapped);
        const FontImpl& impl = *font->GetImpl();
        EXPECT_EQ(-16.0f, impl.m_PixelScale);
        ASSERT_EQ(257u, impl.m_CharacterRects.size());
        EXPECT_EQ(500u, impl.m_CharacterRects[0].index);
        for (uint32_t i = 0; i < 256; ++i)
        {
            const CharacterInfo& cell = impl.m_CharacterRects[1 + i];
            ASSERT_EQ(i, cell.index);
            ASSERT_EQ(i == 33 ? 0.5f : i == 0 ? 0.25f : i == 255 ? 0.75f : 1.0f, cell.advance) << i;
            ASSERT_TRUE(cell.vert == Rectf(0.0f, 0.0f, 1.0f, -1.0f)) << i;
            ASSERT_EQ(1.0f, cell.scale);
        }
        EXPECT_TRUE(impl.m_CharacterRects[1].uv == Rectf(0.0f, 0.9375f, 0.0625f, 0.0625f));
        // Cell 17: the second column of the second row.
        EXPECT_TRUE(impl.m_CharacterRects[18].uv == Rectf(0.0625f, 0.875f, 0.0625f, 0.0625f));
    }
}

// 256 by 256 is the largest grid the 16-bit coordinates address: each of its cells is read.
TEST_F(OldFontVersionTest, AGridOfAsManyCellsAsTheCoordinatesAddressIsReadWhole)
{
    StoredOldFont stored;
    stored.version = 3;
    stored.storesGrid = true;
    stored.gridFont = true;
    stored.columns = 256;
    stored.rows = 256;
    Font* font = ReadOld(stored);
    const FontImpl& impl = *font->GetImpl();
    ASSERT_EQ(65536u, impl.m_CharacterRects.size());
    EXPECT_EQ(65535u, impl.m_CharacterRects.back().index);
    EXPECT_TRUE(impl.m_CharacterRects.back().uv == Rectf(255.0f / 256.0f, 0.0f, 1.0f / 256.0f, 1.0f / 256.0f));
}

// A grid that is not one, or whose cells the 16-bit coordinates cannot address, adds nothing.
TEST_F(OldFontVersionTest, GridsThatAreOffOrOutOfRangeAddNoRecords)
{
    const struct
    {
        const char* what;
        int version;
        bool storesGrid;
        bool gridFont;
        int32_t columns;
        int32_t rows;
        float pixelScale;
    } cases[] = {
        {"no grid fields", 3, false, false, 16, 16, 0.1f},
        {"grid off", 3, true, false, 16, 16, 0.1f},
        {"version 4", 4, true, true, 16, 16, 0.1f},
        {"no rows", 3, true, true, 16, 0, -16.0f},
        {"negative columns", 3, true, true, -4, -4, 4.0f},
        {"more cells than 16-bit coordinates", 3, true, true, 300, 300, -300.0f},
        {"one cell more than 16-bit coordinates", 3, true, true, 65537, 1, -65537.0f},
        {"cells that overflow 32 bits", 3, true, true, 0x10000, 0x10000, -65536.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        StoredOldFont stored;
        stored.version = row.version;
        stored.storesGrid = row.storesGrid;
        stored.gridFont = row.gridFont;
        stored.columns = row.columns;
        stored.rows = row.rows;
        Font* font = ReadOld(stored);
        EXPECT_TRUE(font->GetImpl()->m_CharacterRects.empty());
        EXPECT_EQ(row.pixelScale, font->GetImpl()->m_PixelScale);
    }
}

// A record of version 1 takes its advance from its quad's width; "width" is the old name of
// "advance".
TEST_F(OldFontVersionTest, OldCharacterRecordsTakeTheirAdvanceFromTheQuadOrTheOldName)
{
    const struct
    {
        const char* what;
        int version;
        bool storesAdvance;
        bool storesWidth;
        float expected;
    } cases[] = {
        {"version 2 with advance", 2, true, false, 4.0f},
        {"version 2 with width", 2, false, true, 6.0f},
        {"version 1 with width", 1, false, true, 9.0f},
        {"version 1 with advance", 1, true, false, 9.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        StoredOldFont stored;
        StoredOldCharacter::s_Version = row.version;
        StoredOldCharacter::s_StoresAdvance = row.storesAdvance;
        StoredOldCharacter::s_StoresWidth = row.storesWidth;
        StoredOldCharacter character;
        character.vert = Rectf(0.0f, 0.0f, 9.0f, -12.0f);
        character.advance = 4.0f;
        character.width = 6.0f;
        stored.characters.push_back(character);
        Font* font = ReadOld(stored);
        StoredOldCharacter::s_Version = 2;
        StoredOldCharacter::s_StoresAdvance = true;
        StoredOldCharacter::s_StoresWidth = false;
        ASSERT_EQ(1u, font->GetImpl()->m_CharacterRects.size());
        EXPECT_EQ(row.expected, font->GetImpl()->m_CharacterRects[0].advance);
    }
}

TEST_F(OldFontVersionTest, AStoredFontSizeIsTruncatedTowardZero)
{
    const struct
    {
        float stored;
        int32_t expected;
    } cases[] = {{12.9f, 12}, {-3.7f, -3}, {NAN, 0}, {1e20f, 2147483647}};
    for (const auto& row : cases)
    {
        StoredOldFont stored;
        stored.fontSize = row.stored;
        Font* font = ReadOld(stored);
        EXPECT_EQ(row.expected, font->m_FontSize) << row.stored;
    }
}
} // namespace font_serialization_tests
