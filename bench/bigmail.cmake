# The check of very large one-word messages through the real worker.
add_executable(bigmail_bench ${CMAKE_CURRENT_LIST_DIR}/bigmail_bench.cpp)
target_link_libraries(bigmail_bench PRIVATE pipeline mailhost_app bench_peers)
set_target_properties(bigmail_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
