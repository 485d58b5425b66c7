# The viewer evaluates every expression with a 64-bit binary significand and
# stores results as IEEE singles. On x86-64 Linux that is `long double`; a
# platform whose `long double` is anything else cannot build the viewer.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <cfloat>
#if LDBL_MANT_DIG != 64 || FLT_MANT_DIG != 24 || FLT_RADIX != 2
#error no 64-bit significand
#endif
int main() { return 0; }
" ROCOF_HAS_64_BIT_SIGNIFICAND)
if(NOT ROCOF_HAS_64_BIT_SIGNIFICAND)
  message(FATAL_ERROR
    "rocof-viewer needs a `long double` with a 64-bit binary significand "
    "(the x87 extended format of x86-64); this compiler and platform lack it.")
endif()

# No optimisation may change a result: no fused multiply-add, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)
