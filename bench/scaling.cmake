# ./run's demo over 1k to 100k generated messages: CPU per message and peak memory per size.
add_executable(scaling_bench ${CMAKE_CURRENT_LIST_DIR}/scaling_bench.cpp)
target_link_libraries(scaling_bench PRIVATE bench_emlgen bench_peers)
set_target_properties(scaling_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
