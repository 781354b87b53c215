#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace Engine {

// Converts mono samples from one rate to another with a windowed-sinc filter whose
// cutoff follows the lower of the two rates, so lowering the rate does not fold the
// upper band back into speech. Whole buffers at a time; any thread.
std::vector<float> Resample(std::span<const float> input, int32_t inputRate, int32_t outputRate);

}  // namespace Engine
