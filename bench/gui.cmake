# The windowed host, offscreen: first window on big Inboxes, memory, the UI thread's longest
# stall and the CPU per message against the headless host while mail arrives and is judged.
add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp)
target_link_libraries(gui_bench PRIVATE pipeline mailhost_gui mailhost_app bench_emlgen
                      bench_peers)
set_target_properties(gui_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
