#include "dsp/Tables.h"

#include <cstdint>

// All tables are computed by the compiler from their formulas, so they live in read-only memory
// and need no start-up code. The series below are evaluated in double precision on reduced
// arguments, which leaves each float entry correctly rounded in practice.
namespace mirel
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// sin(x) for |x| <= pi / 4.
constexpr double SinSeries(double x)
{
    double term = x;
    double sum = x;
    for (int k = 1; k < 12; ++k)
    {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// cos(x) for |x| <= pi / 4.
constexpr double CosSeries(double x)
{
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 12; ++k)
    {
        term *= -x * x / ((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

// sin(2 pi i / 1024) by quadrant symmetry, exact at the multiples of a quarter period.
constexpr double SineOfIndex(int i)
{
    i %= kSineTableSize;
    const int quadrant = i / 256;
    const int k = i % 256;
    const double step = 2.0 * kPi / kSineTableSize;
    const double sinA = k <= 128 ? SinSeries(step * k) : CosSeries(step * (256 - k));
    const double cosA = k <= 128 ? CosSeries(step * k) : SinSeries(step * (256 - k));
    switch (quadrant)
    {
    case 0:
        return sinA;
    case 1:
        return cosA;
    case 2:
        return -sinA;
    default:
        return -cosA;
    }
}

// e^x for |x| <= ln 2.
constexpr double ExpSeries(double x)
{
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k)
    {
        term *= x / k;
        sum += term;
    }
    return sum;
}

// 2^(numerator / denominator), exact whenever the exponent is a whole number.
constexpr double Exp2Rational(int numerator, int denominator)
{
    int whole = numerator / denominator;
    int rest = numerator % denominator;
    if (rest < 0)
    {
        rest += denominator;
        whole -= 1;
    }
    double value = ExpSeries(kLn2 * rest / denominator);
    for (; whole > 0; --whole)
        value *= 2.0;
    for (; whole < 0; ++whole)
        value *= 0.5;
    return value;
}

// G.711 mu-law expansion to the 16-bit range (+-32124).
constexpr int MuLawDecode(int code)
{
    const int u = ~code & 0xFF;
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4)) - 0x84;
    return (u & 0x80) != 0 ? -magnitude : magnitude;
}

// Half away from zero; no decoded level lies exactly halfway between two five-decimal values.
constexpr double RoundToFiveDecimals(double x)
{
    const double scaled = x * 100000.0;
    const int64_t rounded = static_cast<int64_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
    return static_cast<double>(rounded) / 100000.0;
}

constexpr std::array<float, kSineTableSize + kSineTableSize / 4 + 1> MakeSine()
{
    std::array<float, kSineTableSize + kSineTableSize / 4 + 1> table{};
    for (int i = 0; i < static_cast<int>(table.size()); ++i)
        table[i] = static_cast<float>(SineOfIndex(i));
    return table;
}

constexpr std::array<float, 256> MakePitchRatioHigh()
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>(Exp2Rational(i - 128, 12));
    return table;
}

constexpr std::array<float, 256> MakePitchRatioLow()
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>(Exp2Rational(i, 3072));
    return table;
}

constexpr std::array<float, 256> MakeMuLaw()
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>(RoundToFiveDecimals(MuLawDecode(i) / 32768.0));
    return table;
}

} // namespace

extern const std::array<float, kSineTableSize + kSineTableSize / 4 + 1> lut_sine = MakeSine();
extern const std::array<float, 256> lut_pitch_ratio_high = MakePitchRatioHigh();
extern const std::array<float, 256> lut_pitch_ratio_low = MakePitchRatioLow();
extern const std::array<float, 256> lut_ulaw_f = MakeMuLaw();

static_assert(MakePitchRatioHigh()[128] == 1.0f && MakePitchRatioHigh()[140] == 2.0f &&
                  MakePitchRatioHigh()[116] == 0.5f,
              "whole octaves must be exact");
static_assert(MakeMuLaw()[0x7F] == 0.0f && MakeMuLaw()[0xFF] == 0.0f, "both zero codes decode to 0");

} // namespace mirel
