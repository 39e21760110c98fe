# Script engine: the main script and three scripts (OLMsg, Grep, GrepC) over a folder of
# messages delivered into the mail host.
add_executable(scripts_bench ${CMAKE_CURRENT_LIST_DIR}/scripts_bench.cpp)
target_link_libraries(scripts_bench PRIVATE core_engines core_mail core_base mailhost_app bench_emlgen)

if(VELMORANT_FUZZ)
  add_executable(scripts_load_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/scripts_load_fuzz.cpp)
  target_compile_options(scripts_load_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(scripts_load_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(scripts_load_fuzz PRIVATE core_engines core_mail core_base)
endif()
