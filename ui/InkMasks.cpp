/*
 * Blends two kinds of noise from one random stream: a coarse grid of values, interpolated between
 * its points, and a fresh value for each pixel. Each mask takes its whole grid from the stream
 * first and then its pixels row by row, so adding, dropping or reordering a draw changes
 * everything after it, later masks included.
 */
#include "ui/InkMasks.h"

#include <algorithm>
#include <vector>

namespace qn::ui
{

float InkMasks::Generator::next()
{
    constexpr uint64_t mask48 = (uint64_t(1) << 48) - 1;
    state = (state * 25214903917ull + 11ull) & mask48;
    const double sample = (double)(state >> 16) * (1.0 / 4294967296.0); // 2^-32
    // Rounding to float could turn a sample just below 1 into 1.0, so it is capped first.
    return (float)std::min(sample, 0.9999999);
}

std::array<juce::Image, InkMasks::count> InkMasks::make(int w, int h)
{
    const int mw = std::max(2 * w, 8), mh = std::max(2 * h, 8);
    // The 2 covers the partial last cell and its far neighbour: 200 px give 200 / 22 + 2 = 11
    // points, and pixel 199, in cell 9, reads points 9 and 10.
    const int gw = mw / cell + 2, gh = mh / cell + 2;
    // Where each column falls in the coarse grid: the cell and the weight of its right neighbour.
    std::vector<int> column((size_t)mw);
    std::vector<float> weight((size_t)mw);
    for (int x = 0; x < mw; ++x)
    {
        column[(size_t)x] = x / cell;
        weight[(size_t)x] = (float)(x % cell) / (float)cell;
    }
    Generator random; // carries on from mask to mask
    std::array<juce::Image, count> masks;
    std::vector<float> grid((size_t)(gw * gh)), row((size_t)gw);
    for (auto& mask : masks)
    {
        mask = juce::Image(juce::Image::SingleChannel, mw, mh, false, juce::SoftwareImageType());
        for (auto& v : grid)
            v = random.next();
        juce::Image::BitmapData bits(mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < mh; ++y)
        {
            // The grid interpolated down to this row, then across it per pixel.
            const int j = y / cell;
            const float fy = (float)(y % cell) / (float)cell;
            const float* row0 = grid.data() + (size_t)(j * gw);
            const float* row1 = row0 + gw;
            for (int i = 0; i < gw; ++i)
                row[(size_t)i] = row0[i] + (row1[i] - row0[i]) * fy;
            auto* out = bits.getLinePointer(y);
            for (int x = 0; x < mw; ++x)
            {
                const int i = column[(size_t)x];
                const float coarse =
                    row[(size_t)i] + (row[(size_t)i + 1] - row[(size_t)i]) * weight[(size_t)x];
                // With a speckle of 0.5, a coarse value of 0 gives 0.078, 0.5 gives 0.624, and 1
                // gives 1.17, clipped to full ink.
                const float a =
                    juce::jlimit(0.0f, 1.0f, (0.78f * random.next() + 0.42f * coarse - 0.36f) * 2.6f);
                out[x * bits.pixelStride] = (juce::uint8)(a * 255.0f + 0.5f);
            }
        }
    }
    return masks;
}

} // namespace qn::ui
