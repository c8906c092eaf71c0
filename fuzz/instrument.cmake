# Included from the top-level CMakeLists.txt before any target exists: the fuzz build instruments
# the whole core for coverage and runs it under AddressSanitizer and UndefinedBehaviorSanitizer.
# Only the fuzz targets themselves link libFuzzer's driver (see fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QVA_BUILD_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14), "
                      "not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(QVA_SANITIZE)
  message(FATAL_ERROR "QVA_BUILD_FUZZ brings its own sanitizers; leave QVA_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
