#ifndef QD_COMMON_UTILS_CONSTINIT_H
#define QD_COMMON_UTILS_CONSTINIT_H

// Marks a static object that the compiler must make itself (constant
// initialisation): a build error where it cannot, instead of a static
// constructor that runs at every start.
#if defined(__clang__)
#define QD_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define QD_CONSTINIT __constinit
#else
#define QD_CONSTINIT
#endif

#endif
