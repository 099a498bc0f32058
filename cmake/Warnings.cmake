# Warnings and sanitizers for our own targets only.
add_library(brenvik_warnings INTERFACE)
target_compile_options(brenvik_warnings INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports a false -Wrestrict inside std::string::insert at -O3 (GCC bug 105329), reached from
  # Boost's decimal parsing; keep it a warning so that Release builds are possible.
  target_compile_options(brenvik_warnings INTERFACE -Wno-error=restrict)
endif()
if(BRENVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
