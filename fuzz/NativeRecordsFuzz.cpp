// The device records the native library answers as JSON text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "native/NativeRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)QuonCore::Native::ParseDeviceInfo(text);
  (void)QuonCore::Native::ParseNetworkInfo(text);
  (void)QuonCore::Native::ParseDeviceState(text);
  (void)QuonCore::Native::ParseMemoryInfo(text);
  // Whatever the text, it must survive a trip into a parameter record.
  (void)QuonCore::Data::QRCodeParam{text, text, text}.ToJson();
  return 0;
}
