#include "Runtime/Math/MathTables.h"

void InitializeMathTables()
{
}
