#pragma once
// The lightweight database of the kit: tables of rows whose cells are numbers, texts or byte
// blocks, kept by a database server (the master server) and reached through the client plug-in.
// This header holds what both sides share: cells, cell updates, the table with its wire form, and
// the framing of the three requests.
//
// Wire forms (bit stream, numbers big-endian, texts and names through the string compressor):
//   query (ID_DATABASE_QUERY_REQUEST)  the 3-byte request prefix, table name, password
//   row update (ID_DATABASE_UPDATE_ROW) the 3-byte request prefix, table name, password, u8 mode,
//                                       1 bit: a row id follows, u32 row id, u8 cell count, then
//                                       per cell: column name, u8 column type, the cell
//   row removal (ID_DATABASE_REMOVE_ROW) table name, password, u32 row id
//   table (after ID_DATABASE_QUERY_REPLY) u16 column count, per column its name and u8 type; u32
//                                       row count; per row u32 row id and one cell per column
//   cell                                 1 bit: empty; else by the column's type: a number as the
//                                       64 bits of its double, a text or byte block as u32 count
//                                       and the bytes
// A text cell's number is its length with the terminating zero, a byte cell's its byte count.
//
// Everything read from the wire is checked against the bits that remain before anything is kept:
// a count that claims more than the stream holds fails the read.
//
// Threads: plain values and functions, one user at a time.

#include "Platform/RakNetKit/KitAllocator.h"

#include <cstdint>
#include <vector>

namespace RakNetKit
{
class BitStream;

enum DatabaseColumnType : uint8_t
{
    kDatabaseNumber = 0,
    kDatabaseText = 1,
    kDatabaseBytes = 2,
};

constexpr uint32_t kDatabaseColumnNameLength = 64;
constexpr uint32_t kDatabaseTableNameLength = 256;
constexpr uint32_t kDatabasePasswordLength = 256;
constexpr uint32_t kDatabaseRequestPrefixLength = 3;
// How a row update treats the row: 1 updates the row when it exists and adds it otherwise.
constexpr uint8_t kDatabaseUpdateOrAdd = 1;

typedef std::vector<uint8_t, KitAllocator<uint8_t>> DatabaseBytes;

struct DatabaseCell
{
    bool isEmpty = true;
    // A number, or the byte count of a text (with its zero) or a byte block.
    double number = 0.0;
    DatabaseBytes bytes;

    void Clear();
    void SetNumber(double value);
    // The text with its terminating zero; null stores the empty text.
    void SetText(const char* text);
    void SetBytes(const void* data, uint32_t count);
    // The text up to its first zero; null for an empty cell or one without bytes.
    const char* GetText() const;
    bool HasBytes() const { return !isEmpty && !bytes.empty(); }

    void Write(BitStream& stream, uint8_t columnType) const;
    bool Read(BitStream& stream, uint8_t columnType);
};

bool operator==(const DatabaseCell& a, const DatabaseCell& b);
inline bool operator!=(const DatabaseCell& a, const DatabaseCell& b)
{
    return !(a == b);
}

// One cell of a row update: the value, its column's type and name.
struct DatabaseCellUpdate
{
    DatabaseCell cell;
    uint8_t columnType = kDatabaseNumber;
    char columnName[kDatabaseColumnNameLength + 1] = {};

    void SetColumnName(const char* name);
};

struct DatabaseColumn
{
    char name[kDatabaseColumnNameLength + 1] = {};
    uint8_t type = kDatabaseNumber;
};

struct DatabaseRow
{
    uint32_t rowID = 0;
    std::vector<DatabaseCell, KitAllocator<DatabaseCell>> cells;
};

class DatabaseTable
{
public:
    // The new column's index; -1 when a column of the name exists or the name is too long.
    int AddColumn(const char* name, uint8_t type);
    int FindColumn(const char* name) const;
    // A row of empty cells, one per column.
    DatabaseRow& AddRow(uint32_t rowID);
    bool RemoveRow(uint32_t rowID);
    void Clear();

    uint32_t GetColumnCount() const { return static_cast<uint32_t>(m_Columns.size()); }
    const DatabaseColumn& GetColumn(uint32_t index) const { return m_Columns[index]; }
    uint32_t GetRowCount() const { return static_cast<uint32_t>(m_Rows.size()); }
    const DatabaseRow& GetRow(uint32_t index) const { return m_Rows[index]; }
    DatabaseRow& GetRow(uint32_t index) { return m_Rows[index]; }

    void Serialize(BitStream& stream) const;
    // Replaces the table with the one in the stream; false, with the table empty, when the stream is
    // malformed or ends early.
    bool Deserialize(BitStream& stream);

private:
    std::vector<DatabaseColumn, KitAllocator<DatabaseColumn>> m_Columns;
    std::vector<DatabaseRow, KitAllocator<DatabaseRow>> m_Rows;
};

// The requests as the server reads them.
struct DatabaseQueryRequest
{
    uint8_t prefix[kDatabaseRequestPrefixLength] = {};
    char table[kDatabaseTableNameLength] = {};
    char password[kDatabasePasswordLength] = {};
};

struct DatabaseUpdateRequest
{
    uint8_t prefix[kDatabaseRequestPrefixLength] = {};
    char table[kDatabaseTableNameLength] = {};
    char password[kDatabasePasswordLength] = {};
    uint8_t mode = kDatabaseUpdateOrAdd;
    bool hasRowID = false;
    uint32_t rowID = 0;
    std::vector<DatabaseCellUpdate, KitAllocator<DatabaseCellUpdate>> cells;
};

struct DatabaseRemoveRequest
{
    char table[kDatabaseTableNameLength] = {};
    char password[kDatabasePasswordLength] = {};
    uint32_t rowID = 0;
};

// Each writer writes the whole message, identifier first; each reader starts after the identifier
// and answers false for a malformed or short request.
void WriteDatabaseQuery(BitStream& stream, const uint8_t* prefix, const char* table, const char* password);
bool ReadDatabaseQuery(BitStream& stream, DatabaseQueryRequest& request);
void WriteDatabaseUpdate(BitStream& stream, const uint8_t* prefix, const char* table, const char* password, uint8_t mode,
                         bool hasRowID, uint32_t rowID, const DatabaseCellUpdate* cells, uint32_t cellCount);
bool ReadDatabaseUpdate(BitStream& stream, DatabaseUpdateRequest& request);
void WriteDatabaseRemove(BitStream& stream, const char* table, const char* password, uint32_t rowID);
bool ReadDatabaseRemove(BitStream& stream, DatabaseRemoveRequest& request);
} // namespace RakNetKit
