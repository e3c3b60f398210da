/*
 * Draws each render as a log-frequency band, stacked below a title and a description. spectrogram
 * sizes the image, writes the captions and passes each band's top edge to drawBand. drawBand
 * transforms one windowed frame per pixel column, sums power over the channels and colours each
 * row through levelColour. Renders and sources are paired by index, so extra entries in the longer
 * list are not drawn.
 */
#include "Spectrogram.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace qn::patches
{
namespace
{
constexpr int kOrder = 11;
constexpr int kSize = 1 << kOrder;
constexpr int kColumnsPerSecond = 100;
constexpr int kBandHeight = 200;
constexpr int kHeader = 46;
constexpr int kLabel = 18;
constexpr double kLowHz = 40.0, kHighHz = 16000.0;

// Dark blue through violet and orange to pale yellow.
juce::Colour levelColour(float t)
{
    static const juce::Colour stops[] = {juce::Colour(0xff05040f), juce::Colour(0xff2c115f),
                                         juce::Colour(0xff721f81), juce::Colour(0xffb73779),
                                         juce::Colour(0xfff1605d), juce::Colour(0xfffeb078),
                                         juce::Colour(0xfffcfdbf)};
    const float x = juce::jlimit(0.0f, 1.0f, t) * 6.0f;
    // Seven stops make six intervals. Capping i at 5 keeps stops[i + 1] inside the table: t = 1
    // gives x = 6, i = 5 and a fraction of 1, which is the last stop.
    const int i = std::min(5, (int)x);
    return stops[i].interpolatedWith(stops[i + 1], x - (float)i);
}

void drawBand(juce::Image& image, int top, const juce::AudioBuffer<float>& render)
{
    juce::dsp::FFT fft(kOrder);
    // The transform works in place and needs twice its size in floats, although only kSize samples
    // go in.
    std::vector<float> window(kSize), work(2 * kSize);
    for (int k = 0; k < kSize; ++k)
        window[(size_t)k] = 0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * k / kSize);
    const int hop = (int)(kRate / kColumnsPerSecond);
    const int columns = render.getNumSamples() / hop;
    std::vector<double> power(kSize / 2);
    for (int x = 0; x < columns && x < image.getWidth(); ++x)
    {
        std::fill(power.begin(), power.end(), 0.0);
        const int centre = x * hop;
        for (int c = 0; c < render.getNumChannels(); ++c)
        {
            std::fill(work.begin(), work.end(), 0.0f);
            for (int k = 0; k < kSize; ++k)
            {
                // The frame is centred on the column's time, so column 0 starts at sample -1024.
                // Positions outside the render keep the zeros filled in above.
                const int at = centre + k - kSize / 2;
                if (at >= 0 && at < render.getNumSamples())
                    work[(size_t)k] = render.getSample(c, at) * window[(size_t)k];
            }
            fft.performFrequencyOnlyForwardTransform(work.data(), true);
            for (int b = 0; b < kSize / 2; ++b)
                power[(size_t)b] += (double)work[(size_t)b] * work[(size_t)b];
        }
        for (int y = 0; y < kBandHeight; ++y)
        {
            // The top row has exponent 1 and gives 16 kHz; the bottom row has exponent 0 and gives
            // 40 Hz.
            const double hz =
                kLowHz * std::pow(kHighHz / kLowHz, (double)(kBandHeight - 1 - y) / (kBandHeight - 1));
            // The lower limit keeps the DC bin out of the picture.
            const int bin = juce::jlimit(1, kSize / 2 - 1, (int)std::lround(hz * kSize / kRate));
            // A full-scale sine in one channel reads about 0 dB.
            const double db = 10.0 * std::log10(power[(size_t)bin] / (0.25 * kSize * kSize) + 1e-12);
            // -90 maps to 0, -50 to 0.5 and -10 to 1; levelColour clamps values beyond either end.
            image.setPixelAt(x, top + y, levelColour((float)((db + 90.0) / 80.0)));
        }
    }
}
} // namespace

juce::Image spectrogram(const juce::String& name, const juce::String& description,
                        const std::vector<juce::AudioBuffer<float>>& renders,
                        const std::vector<Source>& sources)
{
    const int width = (int)(kRenderSeconds * kColumnsPerSecond);
    const int bands = (int)std::min(renders.size(), sources.size());
    // Two bands, for example, need 46 + 2 * (200 + 18) = 482 rows.
    juce::Image image(juce::Image::RGB, width, kHeader + bands * (kBandHeight + kLabel), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff121218));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(18.0f, juce::Font::bold));
    g.drawText(name, 8, 4, width - 16, 20, juce::Justification::centredLeft);
    g.setFont(juce::Font(12.0f));
    g.setColour(juce::Colour(0xffc8c8d0));
    g.drawFittedText(description, 8, 24, width - 16, 18, juce::Justification::centredLeft, 1);
    for (int s = 0; s < bands; ++s)
    {
        const int top = kHeader + s * (kBandHeight + kLabel);
        g.setColour(juce::Colour(0xffc8c8d0));
        g.drawText(juce::String(sources[(size_t)s].name) + " source, 0 to " +
                       juce::String(kRenderSeconds, 0) + " s, 40 Hz to 16 kHz",
                   8, top, width - 16, kLabel, juce::Justification::centredLeft);
        drawBand(image, top + kLabel, renders[(size_t)s]);
    }
    return image;
}
} // namespace qn::patches
