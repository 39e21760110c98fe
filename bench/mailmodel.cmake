# Message model: bench over a mail corpus, fuzz targets of the parsers of outside text.
add_executable(mailmodel_bench ${CMAKE_CURRENT_LIST_DIR}/mailmodel_bench.cpp)
target_link_libraries(mailmodel_bench PRIVATE core_mail core_base)
target_compile_definitions(mailmodel_bench PRIVATE VELMORANT_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(mailmodel_bench velmorant_tld)

if(VELMORANT_FUZZ)
  foreach(target mailmodel_header_fuzz mailmodel_rtf_fuzz mailmodel_html_fuzz
                 mailmodel_secure_fuzz mailmodel_hostnames_fuzz)
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${target} PRIVATE core_mail core_base)
  endforeach()
  add_executable(mailmodel_lzfu_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/mailmodel_lzfu_fuzz.cpp)
  target_compile_options(mailmodel_lzfu_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(mailmodel_lzfu_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(mailmodel_lzfu_fuzz PRIVATE mailhost_store)
endif()
