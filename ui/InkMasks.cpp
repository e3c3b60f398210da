#include "ui/InkMasks.h"

#include <algorithm>
#include <vector>

namespace qn::ui
{

float InkMasks::Generator::next()
{
    constexpr uint64_t mask48 = (uint64_t(1) << 48) - 1;
    state = (state * 25214903917ull + 11ull) & mask48;
    const double sample = (double)(state >> 16) / 4294967296.0; // 2^32
    return (float)std::min(sample, 0.9999999);
}

std::array<juce::Image, InkMasks::count> InkMasks::make(int w, int h)
{
    const int mw = std::max(2 * w, 8), mh = std::max(2 * h, 8);
    const int gw = mw / cell + 2, gh = mh / cell + 2;
    Generator random; // carries on from mask to mask
    std::array<juce::Image, count> masks;
    std::vector<float> grid((size_t)(gw * gh));
    for (auto& mask : masks)
    {
        mask = juce::Image(juce::Image::SingleChannel, mw, mh, false, juce::SoftwareImageType());
        for (auto& v : grid)
            v = random.next();
        juce::Image::BitmapData bits(mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < mh; ++y)
        {
            const float gy = (float)y / (float)cell;
            const int j = (int)gy;
            const float fy = gy - (float)j;
            const float* row0 = grid.data() + (size_t)(j * gw);
            const float* row1 = row0 + gw;
            auto* out = bits.getLinePointer(y);
            for (int x = 0; x < mw; ++x)
            {
                const float gx = (float)x / (float)cell;
                const int i = (int)gx;
                const float fx = gx - (float)i;
                const float top = row0[i] + (row0[i + 1] - row0[i]) * fx;
                const float bottom = row1[i] + (row1[i + 1] - row1[i]) * fx;
                const float coarse = top + (bottom - top) * fy;
                const float a = juce::jlimit(0.0f, 1.0f, (0.78f * random.next() + 0.42f * coarse - 0.36f) * 2.6f);
                out[x * bits.pixelStride] = (juce::uint8)juce::roundToInt(a * 255.0f);
            }
        }
    }
    return masks;
}

} // namespace qn::ui
