#include "Platform/RakNetKit/LightweightDatabase.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/MessageIdentifiers.h"
#include "Platform/RakNetKit/StringCompressor.h"

#include <cstring>

namespace RakNetKit
{
namespace
{
// The least a row and a column cost on the wire: what a count is checked against.
constexpr uint32_t kColumnMinimumBits = 32 + 8;
constexpr uint32_t kRowMinimumBits = 32;
constexpr uint32_t kCellMinimumBits = 1;

bool ReadText(BitStream& stream, char* output, uint32_t capacity)
{
    return StringCompressor::DecodeString(output, capacity, stream);
}

void WriteText(BitStream& stream, const char* text, uint32_t capacity)
{
    StringCompressor::EncodeString(text != nullptr ? text : "", capacity, stream);
}

void CopyName(char* destination, const char* name, uint32_t capacity)
{
    const size_t length = name != nullptr ? strnlen(name, capacity - 1) : 0;
    if (length > 0)
        memcpy(destination, name, length);
    destination[length] = '\0';
}
} // namespace

void DatabaseCell::Clear()
{
    isEmpty = true;
    number = 0.0;
    bytes.clear();
}

void DatabaseCell::SetNumber(double value)
{
    bytes.clear();
    isEmpty = false;
    number = value;
}

void DatabaseCell::SetText(const char* text)
{
    const char* value = text != nullptr ? text : "";
    const size_t length = strlen(value) + 1;
    SetBytes(value, static_cast<uint32_t>(length));
}

void DatabaseCell::SetBytes(const void* data, uint32_t count)
{
    isEmpty = false;
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    number = static_cast<double>(count);
}

const char* DatabaseCell::GetText() const
{
    if (isEmpty || bytes.empty())
        return nullptr;
    // A text that arrived without its zero is not a text.
    return memchr(bytes.data(), 0, bytes.size()) != nullptr ? reinterpret_cast<const char*>(bytes.data()) : nullptr;
}

void DatabaseCell::Write(BitStream& stream, uint8_t columnType) const
{
    stream.WriteBit(isEmpty);
    if (isEmpty)
        return;
    if (columnType == kDatabaseNumber)
    {
        uint64_t bits = 0;
        memcpy(&bits, &number, sizeof(bits));
        stream.Write(bits);
        return;
    }
    stream.Write(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        stream.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool DatabaseCell::Read(BitStream& stream, uint8_t columnType)
{
    Clear();
    bool empty = true;
    if (!stream.ReadBit(empty))
        return false;
    if (empty)
        return true;
    if (columnType == kDatabaseNumber)
    {
        uint64_t bits = 0;
        if (!stream.Read(bits))
            return false;
        double value = 0.0;
        memcpy(&value, &bits, sizeof(value));
        SetNumber(value);
        return true;
    }
    uint32_t count = 0;
    if (!stream.Read(count) || count > stream.GetNumberOfUnreadBits() / 8u)
        return false;
    DatabaseBytes read(count);
    if (count > 0 && !stream.ReadBytes(read.data(), count))
        return false;
    isEmpty = false;
    bytes.swap(read);
    number = static_cast<double>(count);
    return true;
}

bool operator==(const DatabaseCell& a, const DatabaseCell& b)
{
    if (a.isEmpty != b.isEmpty)
        return false;
    return a.isEmpty || (a.number == b.number && a.bytes == b.bytes);
}

void DatabaseCellUpdate::SetColumnName(const char* name)
{
    CopyName(columnName, name, sizeof(columnName));
}

int DatabaseTable::AddColumn(const char* name, uint8_t type)
{
    if (name == nullptr || strlen(name) > kDatabaseColumnNameLength || FindColumn(name) >= 0)
        return -1;
    DatabaseColumn column;
    CopyName(column.name, name, sizeof(column.name));
    column.type = type;
    m_Columns.push_back(column);
    for (DatabaseRow& row : m_Rows)
        row.cells.resize(m_Columns.size());
    return static_cast<int>(m_Columns.size()) - 1;
}

int DatabaseTable::FindColumn(const char* name) const
{
    for (size_t i = 0; i < m_Columns.size(); ++i)
    {
        if (strcmp(m_Columns[i].name, name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

DatabaseRow& DatabaseTable::AddRow(uint32_t rowID)
{
    m_Rows.push_back(DatabaseRow());
    DatabaseRow& row = m_Rows.back();
    row.rowID = rowID;
    row.cells.resize(m_Columns.size());
    return row;
}

bool DatabaseTable::RemoveRow(uint32_t rowID)
{
    for (size_t i = 0; i < m_Rows.size(); ++i)
    {
        if (m_Rows[i].rowID != rowID)
            continue;
        m_Rows.erase(m_Rows.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void DatabaseTable::Clear()
{
    m_Columns.clear();
    m_Rows.clear();
}

void DatabaseTable::Serialize(BitStream& stream) const
{
    stream.Write(static_cast<uint16_t>(m_Columns.size()));
    for (const DatabaseColumn& column : m_Columns)
    {
        WriteText(stream, column.name, sizeof(column.name));
        stream.Write(column.type);
    }
    stream.Write(static_cast<uint32_t>(m_Rows.size()));
    for (const DatabaseRow& row : m_Rows)
    {
        stream.Write(row.rowID);
        for (size_t i = 0; i < m_Columns.size(); ++i)
            row.cells[i].Write(stream, m_Columns[i].type);
    }
}

bool DatabaseTable::Deserialize(BitStream& stream)
{
    Clear();
    uint16_t columnCount = 0;
    if (!stream.Read(columnCount) || columnCount > stream.GetNumberOfUnreadBits() / kColumnMinimumBits)
        return false;
    for (uint32_t i = 0; i < columnCount; ++i)
    {
        DatabaseColumn column;
        if (!ReadText(stream, column.name, sizeof(column.name)) || !stream.Read(column.type) ||
            column.type > kDatabaseBytes)
        {
            Clear();
            return false;
        }
        m_Columns.push_back(column);
    }
    uint32_t rowCount = 0;
    const uint64_t rowBits = kRowMinimumBits + static_cast<uint64_t>(columnCount) * kCellMinimumBits;
    if (!stream.Read(rowCount) || rowCount > stream.GetNumberOfUnreadBits() / rowBits)
    {
        Clear();
        return false;
    }
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        uint32_t rowID = 0;
        if (!stream.Read(rowID))
        {
            Clear();
            return false;
        }
        DatabaseRow& row = AddRow(rowID);
        for (uint32_t c = 0; c < columnCount; ++c)
        {
            if (!row.cells[c].Read(stream, m_Columns[c].type))
            {
                Clear();
                return false;
            }
        }
    }
    return true;
}

void WriteDatabaseQuery(BitStream& stream, const uint8_t* prefix, const char* table, const char* password)
{
    stream.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REQUEST));
    stream.WriteBytes(prefix, kDatabaseRequestPrefixLength);
    WriteText(stream, table, kDatabaseTableNameLength);
    WriteText(stream, password, kDatabasePasswordLength);
}

bool ReadDatabaseQuery(BitStream& stream, DatabaseQueryRequest& request)
{
    return stream.ReadBytes(request.prefix, kDatabaseRequestPrefixLength) &&
           ReadText(stream, request.table, sizeof(request.table)) &&
           ReadText(stream, request.password, sizeof(request.password));
}

void WriteDatabaseUpdate(BitStream& stream, const uint8_t* prefix, const char* table, const char* password, uint8_t mode,
                         bool hasRowID, uint32_t rowID, const DatabaseCellUpdate* cells, uint32_t cellCount)
{
    stream.Write(static_cast<uint8_t>(ID_DATABASE_UPDATE_ROW));
    stream.WriteBytes(prefix, kDatabaseRequestPrefixLength);
    WriteText(stream, table, kDatabaseTableNameLength);
    WriteText(stream, password, kDatabasePasswordLength);
    stream.Write(mode);
    stream.WriteBit(hasRowID);
    stream.Write(rowID);
    const uint32_t count = cellCount < 255u ? cellCount : 255u;
    stream.Write(static_cast<uint8_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        WriteText(stream, cells[i].columnName, sizeof(cells[i].columnName));
        stream.Write(cells[i].columnType);
        cells[i].cell.Write(stream, cells[i].columnType);
    }
}

bool ReadDatabaseUpdate(BitStream& stream, DatabaseUpdateRequest& request)
{
    uint8_t count = 0;
    if (!stream.ReadBytes(request.prefix, kDatabaseRequestPrefixLength) ||
        !ReadText(stream, request.table, sizeof(request.table)) ||
        !ReadText(stream, request.password, sizeof(request.password)) || !stream.Read(request.mode) ||
        !stream.ReadBit(request.hasRowID) || !stream.Read(request.rowID) || !stream.Read(count))
        return false;
    request.cells.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        DatabaseCellUpdate cell;
        if (!ReadText(stream, cell.columnName, sizeof(cell.columnName)) || !stream.Read(cell.columnType) ||
            cell.columnType > kDatabaseBytes || !cell.cell.Read(stream, cell.columnType))
            return false;
        request.cells.push_back(cell);
    }
    return true;
}

void WriteDatabaseRemove(BitStream& stream, const char* table, const char* password, uint32_t rowID)
{
    stream.Write(static_cast<uint8_t>(ID_DATABASE_REMOVE_ROW));
    WriteText(stream, table, kDatabaseTableNameLength);
    WriteText(stream, password, kDatabasePasswordLength);
    stream.Write(rowID);
}

bool ReadDatabaseRemove(BitStream& stream, DatabaseRemoveRequest& request)
{
    return ReadText(stream, request.table, sizeof(request.table)) &&
           ReadText(stream, request.password, sizeof(request.password)) && stream.Read(request.rowID);
}
} // namespace RakNetKit
