#pragma once
// Every text the navigation module logs, in one place: tools and logs match them, so they stay as
// they are, spacing included.

// A tile blob read in the opposite byte order whose header or sections could not be converted.
inline constexpr char kNavMeshHeaderSwapFailedMessage[] = "!dtNavMeshHeaderSwapEndian (&data[0])";
inline constexpr char kNavMeshDataSwapFailedMessage[] = "!dtNavMeshDataSwapEndian (&data[0], data.size ())";
