add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# g++ 12 at -O3 reports an overlapping copy inside libstdc++'s own
# std::string code wherever a short literal is joined to a string
# ("\r" + text): a known false positive of that release (GCC bug 105329),
# not a fault of the code that reaches it, and one a Release build would
# otherwise show a user. Only g++ 12 goes without -Wrestrict.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
  # With link-time optimization the link compiles once more, with the code
  # of every file at hand: there the same string code ("R" +
  # std::to_string(n)) draws that release's -Wstringop-overflow, on by
  # default, for a bound past the largest object that no string of the
  # program comes near: another false positive of g++ 12.
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    add_link_options(-Wno-stringop-overflow)
  endif()
endif()
# Warnings fail the build only where the project builds itself (.ci/run), so
# that a newer compiler's new warning never breaks a user's build.
if(ROCOF_WERROR)
  add_compile_options(-Werror)
endif()

# ROCOF_SANITIZE: address (or any true value, ON as it always was) builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, thread with
# ThreadSanitizer. The two cannot share one build.
string(TOLOWER "${ROCOF_SANITIZE}" rocof_sanitize)
if(rocof_sanitize STREQUAL "thread")
  set(ROCOF_SANITIZERS thread)
elseif(rocof_sanitize MATCHES "^(address|on|yes|true|y|1)$")
  set(ROCOF_SANITIZERS address,undefined)
elseif(NOT ROCOF_SANITIZE)
  set(ROCOF_SANITIZERS "")
else()
  message(FATAL_ERROR "ROCOF_SANITIZE is OFF, ON, address or thread, not '${ROCOF_SANITIZE}'")
endif()
if(ROCOF_SANITIZERS)
  add_compile_options(-fsanitize=${ROCOF_SANITIZERS} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ROCOF_SANITIZERS})
  message(STATUS "Sanitizers: ${ROCOF_SANITIZERS}")
endif()

if(ROCOF_FUZZ)
  if(ROCOF_SANITIZERS STREQUAL "thread")
    message(FATAL_ERROR "The fuzz targets run with AddressSanitizer: ROCOF_FUZZ needs "
      "ROCOF_SANITIZE OFF or address, not thread")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
