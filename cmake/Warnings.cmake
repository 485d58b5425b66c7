add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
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
