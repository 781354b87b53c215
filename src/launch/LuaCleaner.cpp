#include "LuaCleaner.h"

namespace QuonCore {

// The resource script API's callbacks are cleared here once that API exists.
void LuaCleaner::Clean() {}

}  // namespace QuonCore
