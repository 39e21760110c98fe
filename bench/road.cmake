# The corpus on the road: the SpamAssassin groups delivered into the mail host and checked
# by the real worker (rules, lists, duplicates, BLAST, languages), timed against spamd/spamc
# on the same messages when those are installed.
add_library(bench_peers STATIC ${CMAKE_CURRENT_LIST_DIR}/peers.cpp)
target_include_directories(bench_peers PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(road_bench ${CMAKE_CURRENT_LIST_DIR}/road_bench.cpp)
target_link_libraries(road_bench PRIVATE pipeline mailhost_app bench_emlgen bench_peers)
set_target_properties(road_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
