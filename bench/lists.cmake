# White/black lists and the DNS blocklist resolver: benches, and fuzz targets of the list,
# data and cache file readers.
add_executable(lists_bench ${CMAKE_CURRENT_LIST_DIR}/lists_bench.cpp)
target_link_libraries(lists_bench PRIVATE core_engines core_base)
add_executable(lists_resolver_bench ${CMAKE_CURRENT_LIST_DIR}/lists_resolver_bench.cpp)
target_link_libraries(lists_resolver_bench PRIVATE core_engines core_base)

if(VELMORANT_FUZZ)
  add_executable(lists_files_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/lists_files_fuzz.cpp)
  target_compile_options(lists_files_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(lists_files_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(lists_files_fuzz PRIVATE core_engines core_base)
endif()
