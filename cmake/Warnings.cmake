add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# g++ 12 at -O3 reports an overlapping copy inside libstdc++'s own
# std::string code wherever a short literal is joined to a string
# ("\r" + text): a known false positive of that release (GCC bug 105329),
# not a fault of the code that reaches it, and one a Release build would
# otherwise show a user. Only g++ 12 goes without -Wrestrict.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# Warnings fail the build only where the project builds itself (.ci/run), so
# that a newer compiler's new warning never breaks a user's build.
if(ROCOF_WERROR)
  add_compile_options(-Werror)
endif()

if(ROCOF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ROCOF_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
