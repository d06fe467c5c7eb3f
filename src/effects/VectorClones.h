#pragma once

// Marks a plain loop function to be compiled twice, for AVX2 and for the baseline; the
// program picks the one the processor runs when it loads.
#if defined(__x86_64__) || defined(__i386__)
#define BV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BV_VECTOR_CLONES
#endif
