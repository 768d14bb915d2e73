#pragma once
// A lightweight-database table's row looked up by its id, for the testing tools' database server,
// which answers updates and removals of a row; the kit's client only reads whole tables.

#include "Platform/RakNetKit/LightweightDatabase.h"

#include <cstdint>

namespace RakNetKitTesting
{
// Null when no row has the id.
inline RakNetKit::DatabaseRow* FindDatabaseRow(RakNetKit::DatabaseTable& table, uint32_t rowID)
{
    for (uint32_t i = 0; i < table.GetRowCount(); ++i)
    {
        if (table.GetRow(i).rowID == rowID)
            return &table.GetRow(i);
    }
    return nullptr;
}
} // namespace RakNetKitTesting
