#pragma once
#include <cstdint>

namespace QuonCore::Native {

// Shapes of the functions the plugin library stores by id and calls on its own
// threads. C-string and object arguments stay the library's and are valid only
// during the call. A bool is a 32-bit int, non-zero meaning true.
using NativeVoidCallback = void (*)();
using NativeBoolCallback = void (*)(int32_t value);
using NativeIntCallback = void (*)(int32_t num);
using NativeInt2Callback = void (*)(int32_t num, int32_t num2);
using NativeFloatCallback = void (*)(float num);
using NativeFloat2Callback = void (*)(float num, float num2);
using NativeDoubleCallback = void (*)(double num);
using NativeStringCallback = void (*)(const char* str);
using NativeObjectCallback = void (*)(intptr_t obj);
using NativeObject2StringCallback = void (*)(intptr_t obj1, intptr_t obj2, const char* str);
using NativeIntStringCallback = void (*)(int32_t num, const char* str);
using NativeString2Callback = void (*)(const char* str, const char* str2);
using NativeString2BoolCallback = void (*)(const char* str, const char* str2, int32_t value);
using NativeString3Callback = void (*)(const char* str, const char* str2, const char* str3);
// Declared for completeness; the library has no registration entry point for it.
using NativeInt2StringCallback = void (*)(int32_t num, int32_t num2, const char* str);

}  // namespace QuonCore::Native
