# The viewer evaluates every expression with a 64-bit binary significand and
# the exponent range of the x87 extended format, and stores results as IEEE
# singles. Where `long double` is that format (x86-64 Linux) the processor's
# own type does the work; on any other 64-bit target the portable type of
# src/common (integer code on unsigned __int128) does, with the same bits.
# ROCOF_PORTABLE_WIDE=ON takes the portable type even where the hardware one
# is there, so that the whole test suite can run with it.
option(ROCOF_PORTABLE_WIDE
  "Evaluate with the portable 64-bit-significand type even where long double has one" OFF)

include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <cfloat>
#if FLT_MANT_DIG != 24 || FLT_RADIX != 2 || !defined(__SIZEOF_INT128__) || __SIZEOF_POINTER__ != 8
#error no IEEE single or no 128-bit integer
#endif
int main() { return 0; }
" ROCOF_HAS_PORTABLE_ARITHMETIC)
if(NOT ROCOF_HAS_PORTABLE_ARITHMETIC)
  message(FATAL_ERROR
    "rocof-viewer needs a 64-bit target with IEEE single-precision floats and "
    "unsigned __int128; this compiler and platform lack them.")
endif()

check_cxx_source_compiles("
#include <cfloat>
#if LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384 || LDBL_MIN_EXP != -16381
#error long double is not the x87 extended format
#endif
int main() { return 0; }
" ROCOF_HAS_HARDWARE_EXTENDED)

if(ROCOF_PORTABLE_WIDE OR NOT ROCOF_HAS_HARDWARE_EXTENDED)
  set(ROCOF_WIDE_TYPE "portable Extended80")
  add_compile_definitions(ROCOF_PORTABLE_WIDE=1)
else()
  set(ROCOF_WIDE_TYPE "long double (x87 extended)")
endif()
message(STATUS "Evaluation type: ${ROCOF_WIDE_TYPE}")

# No optimisation may change a result: no fused multiply-add, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)
