# CI renders every window and control (tools/screenshots.sh) so the screenshots never rot.
if(BUILD_TESTING)
  add_test(NAME Screenshots
           COMMAND ${PROJECT_SOURCE_DIR}/tools/screenshots.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(Screenshots PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endif()
