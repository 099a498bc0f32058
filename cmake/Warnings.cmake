# Warnings and sanitizers for our own targets only.
add_library(brenvik_warnings INTERFACE)
target_compile_options(brenvik_warnings INTERFACE -Wall -Wextra -Werror)
if(BRENVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
