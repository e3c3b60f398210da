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

inline void Store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Float4 Splat(float x)
{
    return Float4{x, x, x, x};
}

// Eight lanes, for functions compiled for a target that has them (AVX on x86). Whatever takes or
// returns one of these by value is always inlined, so that no out-of-line copy passes them in a
// way the baseline target does not define.
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef uint32_t UInt8 __attribute__((vector_size(32)));

// The vectors of a lane width (4 or 8).
template <int width> struct Vectors;
template <> struct Vectors<4>
{
    using Float = Float4;
    using Int = Int4;
    using UInt = UInt4;
};
template <> struct Vectors<8>
{
    using Float = Float8;
    using Int = Int8;
    using UInt = UInt8;
};

#define TARNLIB_INLINE inline __attribute__((always_inline))

// Whether this CPU has eight-lane vectors for the code built for them (AVX2 on x86-64).
inline bool EightLanesSupported()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init(); // may run before the constructors that would have done it
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Width-generic loads and stores: LoadAs<Float8>(p).
template <typename V, typename T> TARNLIB_INLINE V LoadAs(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T, typename V> TARNLIB_INLINE void StoreAs(T* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

// Every lane x.
template <typename V, typename T> TARNLIB_INLINE V SplatAs(T x)
{
    V v;
    for (int i = 0; i < static_cast<int>(sizeof v / sizeof x); ++i)
        v[i] = x;
    return v;
}

// Lanes 0-3 and 4-7 of eight, and eight from two fours.
template <typename V> TARNLIB_INLINE auto Low(V v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}

template <typename V> TARNLIB_INLINE auto High(V v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

template <typename V> TARNLIB_INLINE auto Join(V low, V high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Lanes of a where mask is set (all ones), else of b. Vector casts reinterpret the bits.
template <typename M, typename V> TARNLIB_INLINE V Select(M mask, V a, V b)
{
    return (V)(((M)a & mask) | ((M)b & ~mask));
}

// Bit k set where lane k of a mask (lanes all ones or all zeros) is set.
inline int Bits(Int4 mask)
{
#if defined(__SSE__)
    return __builtin_ia32_movmskps((Float4)mask);
#else
    int bits = 0;
    for (int k = 0; k < 4; ++k)
        bits |= mask[k] != 0 ? 1 << k : 0;
    return bits;
#endif
}

template <typename M> TARNLIB_INLINE int Bits(M mask)
{
    return Bits(Low(mask)) | Bits(High(mask)) << 4;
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

template <typename M> TARNLIB_INLINE bool Any(M mask)
{
    return Any(Low(mask) | High(mask));
}

// Lanes of a where mask is set, else 0.
template <typename M, typename V> TARNLIB_INLINE V Keep(M mask, V a)
{
    return (V)((M)a & mask);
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

// Lane m of row m (m < 4) and of row m + 4 side by side in each half: what Transpose does to
// rows a..d in each half of eight lanes at once.
template <typename F> TARNLIB_INLINE void TransposeHalves(F a, F b, F c, F d, F* out)
{
    const F ab0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const F ab1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const F cd0 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const F cd1 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    out[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
    out[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
    out[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
    out[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
}

// Rows r[0] .. r[3] or r[0] .. r[7] (four or eight lanes each) become columns: out[k] holds lane k
// of every row.
template <typename F> TARNLIB_INLINE void TransposeRows(const F* r, F* out)
{
    if constexpr (sizeof(F) == sizeof(Float4))
    {
        Transpose(r[0], r[1], r[2], r[3], out);
    }
    else
    {
        // Four by four within each half, then the halves exchanged.
        F t[8];
        TransposeHalves(r[0], r[1], r[2], r[3], t);
        TransposeHalves(r[4], r[5], r[6], r[7], t + 4);
        for (int k = 0; k < 4; ++k)
        {
            out[k] = __builtin_shufflevector(t[k], t[4 + k], 0, 1, 2, 3, 8, 9, 10, 11);
            out[4 + k] = __builtin_shufflevector(t[k], t[4 + k], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }
}

// A vector of lane(0), lane(1), ... (four or eight lanes).
template <typename F, typename Lane> TARNLIB_INLINE F Gather(Lane lane)
{
    if constexpr (sizeof(F) == sizeof(Float4))
        return F{lane(0), lane(1), lane(2), lane(3)};
    else
        return F{lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7)};
}

// rows[m] holds four values of lane m (width rows): out[k] holds value k of every lane.
template <typename F> TARNLIB_INLINE void Columns(const Float4* rows, F* out)
{
    if constexpr (sizeof(F) == sizeof(Float4))
        Transpose(rows[0], rows[1], rows[2], rows[3], out);
    else
        TransposeHalves(Join(rows[0], rows[4]), Join(rows[1], rows[5]), Join(rows[2], rows[6]),
                        Join(rows[3], rows[7]), out);
}

} // namespace tarnlib
