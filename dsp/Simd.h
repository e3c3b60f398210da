#pragma once

#include <cstdint>
#include <cstring>

namespace tarnlib
{

// Four floats or ints in one register (SSE on x86, NEON on arm64) through the compiler's vector
// extensions. Lane arithmetic is plain IEEE single precision, so a loop that computes four
// samples per vector gives exactly what it gives one sample at a time.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t UInt4 __attribute__((vector_size(16)));
typedef int16_t Short4 __attribute__((vector_size(8)));

inline Float4 Load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Int4 Load4(const int32_t* p)
{
    Int4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline void Store4(int32_t* p, Int4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Float4 Splat(float x)
{
    return Float4{x, x, x, x};
}

// Lanes of a where mask is set (all ones), else of b. Vector casts reinterpret the bits.
inline Float4 Select(Int4 mask, Float4 a, Float4 b)
{
    return (Float4)(((Int4)a & mask) | ((Int4)b & ~mask));
}

inline Int4 Select(Int4 mask, Int4 a, Int4 b)
{
    return (a & mask) | (b & ~mask);
}

// Whether any lane of a mask (lanes all ones or all zeros) is set.
inline bool Any(Int4 mask)
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps((Float4)mask) != 0;
#else
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
#endif
}

// Lanes of a where mask is set, else 0.
inline Float4 Keep(Int4 mask, Float4 a)
{
    return (Float4)((Int4)a & mask);
}

// Rows a..d become columns: out[k] holds lane k of a, b, c and d.
inline void Transpose(Float4 a, Float4 b, Float4 c, Float4 d, Float4* out)
{
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

} // namespace tarnlib
