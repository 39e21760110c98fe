# BLAST: accuracy and speed beside bogofilter on a mail corpus; fuzz target of the file
# readers and the tokenizer.
add_executable(blast_bench ${CMAKE_CURRENT_SOURCE_DIR}/blast_bench.cpp)
target_link_libraries(blast_bench PRIVATE core_engines core_base)

if(VELMORANT_FUZZ)
  # The BLAST sources are compiled into the target itself so that the fuzzer sees their
  # coverage.
  add_executable(blast_files_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/blast_files_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/core/engines/blastbase.cpp
                 ${PROJECT_SOURCE_DIR}/core/engines/blastrater.cpp)
  target_compile_options(blast_files_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(blast_files_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(blast_files_fuzz PRIVATE core_base)
endif()
