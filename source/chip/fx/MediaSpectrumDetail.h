#pragma once

// Internal to the media colouring (MediaSpectrum.cpp and MediaSpectrumProcess.cpp): the constants
// both halves share and the four lanes its per-sample stages work on. Nothing outside
// source/chip/fx/ includes this header.

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define PLINKTON_MEDIA_SSE2 1
#else
    #define PLINKTON_MEDIA_SSE2 0
#endif

namespace plinkton::media_detail
{
inline constexpr double twoPi = 6.283185307179586476925;

// Four floats worked on together: two stereo frames (left, right, left, right) or one frame held
// twice. Every operation is the same single-precision operation on each lane, so the lanes give
// bit for bit what one float at a time gives. In an SSE register where there is one, else as a
// plain array.
struct Lanes
{
#if PLINKTON_MEDIA_SSE2
    __m128 v;

    static Lanes all (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Lanes zero() noexcept { return { _mm_setzero_ps() }; }
    static Lanes load (const float* p) noexcept { return { _mm_load_ps (p) }; } // 16-byte aligned
    static Lanes loadUnaligned (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); } // 16-byte aligned

    // The two lanes of one frame: read twice into all four, written from the low two.
    static Lanes frameTwice (const float* p) noexcept
    {
        return { _mm_castpd_ps (_mm_load1_pd (reinterpret_cast<const double*> (p))) };
    }

    void storeFrame (float* p) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }

    // A frame in the two high lanes, the two low ones 0.
    static Lanes frameHigh (const float* p) noexcept { return { _mm_movelh_ps (_mm_setzero_ps(), frameTwice (p).v) }; }

    // (a, b, c, d) to (a, b, a, b) and to (c, d, c, d); and to (c, d, 0, 0).
    Lanes lowTwice() const noexcept { return { _mm_movelh_ps (v, v) }; }
    Lanes highTwice() const noexcept { return { _mm_movehl_ps (v, v) }; }
    Lanes highDown() const noexcept { return { _mm_movehl_ps (_mm_setzero_ps(), v) }; }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend Lanes min (Lanes a, Lanes b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    friend Lanes max (Lanes a, Lanes b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
#else
    float v[4];

    static Lanes all (float x) noexcept { return { { x, x, x, x } }; }
    static Lanes zero() noexcept { return all (0.0f); }
    static Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Lanes loadUnaligned (const float* p) noexcept { return load (p); }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    static Lanes frameTwice (const float* p) noexcept { return { { p[0], p[1], p[0], p[1] } }; }
    void storeFrame (float* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    static Lanes frameHigh (const float* p) noexcept { return { { 0.0f, 0.0f, p[0], p[1] } }; }
    Lanes lowTwice() const noexcept { return { { v[0], v[1], v[0], v[1] } }; }
    Lanes highTwice() const noexcept { return { { v[2], v[3], v[2], v[3] } }; }
    Lanes highDown() const noexcept { return { { v[2], v[3], 0.0f, 0.0f } }; }

    template <typename Op>
    static Lanes each (Lanes a, Lanes b, Op op) noexcept
    {
        Lanes r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x / y; }); }
    friend Lanes min (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x < y ? x : y; }); }
    friend Lanes max (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x > y ? x : y; }); }
#endif
};

// tanh as an odd rational function of degree 13 over 6, fitted to minimise the largest error:
// within 4e-7 of the exact value everywhere (about -128 dB of full scale) and close in relative
// terms near zero, where it runs along x. Beyond +-9 tanh is 1 in single precision, so the input
// is held there. It costs a division and a dozen multiplies, far less than an exponential.
inline Lanes tanhOf (Lanes x) noexcept
{
    x = min (max (x, Lanes::all (-9.0f)), Lanes::all (9.0f));
    const Lanes x2 = x * x;

    Lanes p = Lanes::all (-2.76076847742355e-16f);
    p = p * x2 + Lanes::all (2.00018790482477e-13f);
    p = p * x2 + Lanes::all (-8.60467152213735e-11f);
    p = p * x2 + Lanes::all (5.12229709037114e-08f);
    p = p * x2 + Lanes::all (1.48572235717979e-05f);
    p = p * x2 + Lanes::all (6.37261928875436e-04f);
    p = p * x2 + Lanes::all (4.89352455891786e-03f);

    Lanes q = Lanes::all (1.19825839466702e-06f);
    q = q * x2 + Lanes::all (1.18534705686654e-04f);
    q = q * x2 + Lanes::all (2.26843463243900e-03f);
    q = q * x2 + Lanes::all (4.89352518554385e-03f);

    return (p * x) / q;
}
} // namespace plinkton::media_detail
