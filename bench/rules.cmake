# Rule engine: evaluation bench over a mail corpus, fuzz targets of the stored rule forms.
add_executable(rules_bench ${CMAKE_CURRENT_SOURCE_DIR}/rules_bench.cpp)
target_link_libraries(rules_bench PRIVATE core_engines core_mail core_base)

if(VELMORANT_FUZZ)
  foreach(target rules_record_fuzz rules_ini_fuzz rules_import_fuzz)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${target} PRIVATE core_engines core_base)
  endforeach()
endif()
