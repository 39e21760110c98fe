# cmake --install BUILD --prefix P: the programs into P/bin, the add-in library with its
# read-only data and the setup launcher beside it (the add-in's program folder) into
# P/lib/velmorant. The log goes
# to logs/ there when that can be written, else to $XDG_STATE_HOME/velmorant ol/logs/.
include(GNUInstallDirs)

set(VELMORANT_INSTALL_ADDINDIR ${CMAKE_INSTALL_LIBDIR}/velmorant
    CACHE STRING "Folder of velmorant.so and its data, relative to the prefix")

foreach(program mailhost velmorant-demo velmorant-blasttrain)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET velmorant)
  install(TARGETS velmorant LIBRARY DESTINATION ${VELMORANT_INSTALL_ADDINDIR})
endif()
# The setup launcher loads velmorant.so from its own folder.
if(TARGET pellokar)
  install(TARGETS pellokar RUNTIME DESTINATION ${VELMORANT_INSTALL_ADDINDIR})
endif()

# The shipped data, and what the build makes of system data (tld.txt, languages.def).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${VELMORANT_INSTALL_ADDINDIR}
        PATTERN CMakeLists.txt EXCLUDE)
if(TARGET velmorant_tld)
  install(FILES ${CMAKE_BINARY_DIR}/bin/tld.txt DESTINATION ${VELMORANT_INSTALL_ADDINDIR})
endif()
if(TARGET languages_def)
  install(FILES ${CMAKE_BINARY_DIR}/bin/languages.def ${CMAKE_BINARY_DIR}/bin/languages.def.copyright
          DESTINATION ${VELMORANT_INSTALL_ADDINDIR})
  # The files of the other code pages, each in its folder cp<N>/.
  get_property(language_pages GLOBAL PROPERTY VELMORANT_LANGUAGE_CODE_PAGES)
  foreach(page ${language_pages})
    if(NOT page EQUAL 1252)
      install(FILES ${CMAKE_BINARY_DIR}/bin/cp${page}/languages.def
              DESTINATION ${VELMORANT_INSTALL_ADDINDIR}/cp${page})
    endif()
  endforeach()
endif()

# Installs into a temporary prefix and runs the demo from there.
if(BUILD_TESTING AND TARGET velmorant AND TARGET mailhost AND TARGET velmorant-demo)
  add_test(NAME InstallAndRunDemo
           COMMAND ${PROJECT_SOURCE_DIR}/tools/install-demo.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/install-test ${PROJECT_SOURCE_DIR}/samples)
  set_tests_properties(InstallAndRunDemo PROPERTIES TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "unchecked|not every message|no message check")
endif()
