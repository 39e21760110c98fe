# Script pack: executor against Lua 5.4 on the same programs, and a fuzz target of the compiler.
add_executable(pascal_bench ${CMAKE_CURRENT_LIST_DIR}/pascal_bench.cpp)
target_link_libraries(pascal_bench PRIVATE pascal_pack)

if(VELMORANT_FUZZ)
  get_target_property(pascal_sources pascal_pack SOURCES)
  add_executable(pascal_compile_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/pascal_compile_fuzz.cpp ${pascal_sources})
  target_compile_options(pascal_compile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(pascal_compile_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(pascal_compile_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(pascal_compile_fuzz PRIVATE core_base Threads::Threads)  # dates, file service
endif()
