add_executable(languages_bench ${CMAKE_CURRENT_LIST_DIR}/languages_bench.cpp)
target_link_libraries(languages_bench PRIVATE core_engines)
