# languages.def: language profiles made from the n-gram fingerprints of libexttextcat-data.
# Catalan is left out: beside Spanish and Italian it leaves those two without a clear lead.
# Norwegian is the Nynorsk profile; the Bokmal one wins over Danish on Danish text.
set(TEXTCAT_DIR /usr/share/libexttextcat)
set(TEXTCAT_LANGUAGES
  English=en German=de French=fr Spanish=es Italian=it Portuguese=pt Dutch=nl
  Swedish=sv Danish=da Norwegian=nn Finnish=fi Icelandic=is Basque=eu
  Irish=ga Afrikaans=af Indonesian=id Swahili=sw Latin=la Estonian=et Albanian=sq)
set(lang_args)
set(lang_files)
foreach(pair ${TEXTCAT_LANGUAGES})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 lname)
  list(GET parts 1 lcode)
  list(APPEND lang_args "${lname}=${TEXTCAT_DIR}/${lcode}.lm")
  list(APPEND lang_files "${TEXTCAT_DIR}/${lcode}.lm")
endforeach()

add_executable(mklanguagesdef ${CMAKE_CURRENT_LIST_DIR}/mklanguagesdef.cpp)
set(languages_def ${CMAKE_BINARY_DIR}/bin/languages.def)
set(languages_notice ${CMAKE_BINARY_DIR}/bin/languages.def.copyright)
add_custom_command(OUTPUT ${languages_def} ${languages_notice}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND mklanguagesdef ${languages_def} ${lang_args}
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/libexttextcat-data/copyright ${languages_notice}
  DEPENDS mklanguagesdef ${lang_files}
  COMMENT "Generating languages.def")
add_custom_target(languages_def ALL DEPENDS ${languages_def} ${languages_notice})
foreach(t core_engines_tests dialogs_tests)
  if(TARGET ${t})
    add_dependencies(${t} languages_def)
  endif()
endforeach()
