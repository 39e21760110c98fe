# The mail host's store: deliveries per second and look-ups by EntryID per second, and the
# cost of a look-up in a folder of 1k against 100k items.
add_executable(bench_mailhost_delivery ${CMAKE_CURRENT_LIST_DIR}/mailhost_delivery_bench.cpp)
target_link_libraries(bench_mailhost_delivery PRIVATE mailhost_app bench_emlgen)
set_target_properties(bench_mailhost_delivery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
