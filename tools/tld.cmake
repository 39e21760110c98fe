# tld.txt beside the add-in: the top-level domains of Debian's public suffix list
# (package publicsuffix), generated at build time. The host-name scan copies it into the
# data folder on first use.
set(VEL_PUBLIC_SUFFIX_LIST /usr/share/publicsuffix/public_suffix_list.dat)
if(NOT EXISTS ${VEL_PUBLIC_SUFFIX_LIST})
  message(FATAL_ERROR "${VEL_PUBLIC_SUFFIX_LIST} is missing: install the package publicsuffix")
endif()
add_executable(tldgen ${CMAKE_CURRENT_LIST_DIR}/tldgen.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/tld.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND tldgen ${VEL_PUBLIC_SUFFIX_LIST} ${CMAKE_BINARY_DIR}/bin/tld.txt
  DEPENDS tldgen ${VEL_PUBLIC_SUFFIX_LIST}
  COMMENT "Generating tld.txt from the public suffix list")
add_custom_target(velmorant_tld ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/tld.txt)
if(TARGET core_mail_tests)
  add_dependencies(core_mail_tests velmorant_tld)
endif()
