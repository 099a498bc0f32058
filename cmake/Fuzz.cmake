# -DBRENVIK_FUZZ=ON (clang only): our code is built with libFuzzer's coverage and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and tests/fuzz adds one fuzzing program per parser of outside input.
if(BRENVIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRENVIK_FUZZ needs clang: configure with CXX=clang++ (scripts/fuzz.sh does)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
