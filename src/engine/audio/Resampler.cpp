#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine {

std::vector<float> Resample(std::span<const float> input, int32_t inputRate, int32_t outputRate) {
  if (inputRate <= 0 || outputRate <= 0 || input.empty()) return {};
  if (inputRate == outputRate) return {input.begin(), input.end()};
  const double ratio = static_cast<double>(inputRate) / outputRate;  // input samples per output sample
  const double cutoff = std::min(1.0, 1.0 / ratio);                  // of the input's Nyquist band
  constexpr int kZeroCrossings = 12;
  const double halfWidth = kZeroCrossings / cutoff;  // in input samples
  const auto outCount = static_cast<size_t>(std::floor(static_cast<double>(input.size()) / ratio));
  const auto last = static_cast<int64_t>(input.size()) - 1;
  std::vector<float> out(outCount);
  for (size_t j = 0; j < outCount; ++j) {
    const double centre = static_cast<double>(j) * ratio;
    const auto first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(centre - halfWidth)));
    const auto end = std::min<int64_t>(last, static_cast<int64_t>(std::floor(centre + halfWidth)));
    double sum = 0, weights = 0;
    for (int64_t k = first; k <= end; ++k) {
      const double x = (static_cast<double>(k) - centre) * cutoff;  // in output-band zero crossings
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      // Blackman window over the kernel's width.
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / kZeroCrossings) +
                       0.08 * std::cos(2 * std::numbers::pi * x / kZeroCrossings);
      const double weight = sinc * w;
      sum += weight * input[static_cast<size_t>(k)];
      weights += weight;
    }
    // Normalising by the weights keeps the gain at 1 at both ends of the buffer.
    out[j] = weights != 0 ? static_cast<float>(sum / weights) : 0.0f;
  }
  return out;
}

}  // namespace Engine
