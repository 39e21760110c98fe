# Accuracy: 5-fold cross-validation on the corpus through the real road with a first start's
# configuration, against bogofilter and SpamAssassin trained on the same folds.
add_executable(accuracy_bench ${CMAKE_CURRENT_LIST_DIR}/accuracy_bench.cpp)
target_link_libraries(accuracy_bench PRIVATE pipeline mailhost_app bench_emlgen bench_peers)
set_target_properties(accuracy_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
