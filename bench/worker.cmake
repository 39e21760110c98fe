# pipeline: queueing a large folder into the worker ("check this folder").
if(benchmark_FOUND)
  add_executable(worker_bench ${CMAKE_CURRENT_LIST_DIR}/worker_bench.cpp)
  target_link_libraries(worker_bench PRIVATE pipeline mailhost_app benchmark::benchmark)
endif()
