# Benchmarks and fuzz targets of the mail host's store helpers (codec, RTF, .eml import).
set(mh_store_dir ${PROJECT_SOURCE_DIR}/mailhost/store)

add_library(bench_emlgen STATIC ${CMAKE_CURRENT_LIST_DIR}/emlgen.cpp)
target_include_directories(bench_emlgen PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_emlgen PRIVATE PkgConfig::GMIME)

if(benchmark_FOUND)
  add_executable(bench_mailhost_store ${CMAKE_CURRENT_LIST_DIR}/mailhost_store_bench.cpp)
  target_link_libraries(bench_mailhost_store PRIVATE mailhost_store bench_emlgen benchmark::benchmark)
  set_target_properties(bench_mailhost_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

if(VELMORANT_FUZZ)
  # The code under test is compiled into each target so that it is instrumented too.
  add_executable(fuzz_lzfu ${CMAKE_CURRENT_LIST_DIR}/fuzz/lzfu_fuzz.cpp ${mh_store_dir}/lzfu.cpp)
  target_link_libraries(fuzz_lzfu PRIVATE ZLIB::ZLIB)
  add_executable(fuzz_mimeimport ${CMAKE_CURRENT_LIST_DIR}/fuzz/mimeimport_fuzz.cpp
                 ${mh_store_dir}/mimeimport.cpp ${mh_store_dir}/headerwords.cpp
                 ${mh_store_dir}/rtfsync.cpp)
  target_link_libraries(fuzz_mimeimport PRIVATE PkgConfig::GMIME core_base)
  foreach(t fuzz_lzfu fuzz_mimeimport)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${t} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endforeach()
endif()
