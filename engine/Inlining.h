#pragma once

// Inlining on the per-sample path, spelled for each compiler. GCC and Clang take the GNU
// attributes; MSVC has keywords for always and never, and nothing like flatten (whose
// functions are then left to its own inlining). KORVALENT_ALWAYS_INLINE stands in place of
// `inline`, because MSVC warns when __forceinline and inline are both given.

#if defined(_MSC_VER) && ! defined(__clang__)
#define KORVALENT_ALWAYS_INLINE __forceinline
#define KORVALENT_FLATTEN
#define KORVALENT_NOINLINE __declspec(noinline)
#elif defined(__GNUC__) || defined(__clang__)
#define KORVALENT_ALWAYS_INLINE [[gnu::always_inline]] inline
#define KORVALENT_FLATTEN [[gnu::flatten]]
#define KORVALENT_NOINLINE [[gnu::noinline]]
#else
#define KORVALENT_ALWAYS_INLINE inline
#define KORVALENT_FLATTEN
#define KORVALENT_NOINLINE
#endif
