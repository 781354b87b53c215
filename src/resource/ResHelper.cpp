#include "ResHelper.h"

namespace {
bool bInited = false;
}

void ResHelper::Init() { bInited = true; }
void ResHelper::Release() { bInited = false; }
bool ResHelper::isInited() { return bInited; }
