# languages.def: language profiles made from the n-gram fingerprints of libexttextcat-data, one
# file per 8-bit code page: bin/languages.def for Windows-1252, bin/cp<N>/languages.def for the
# others (the add-in reads the one of its host's code page).
#
# A code page's file holds its own languages (those whose locales the platform gives that code
# page), then those of the Western list (the Windows-1252 one) that have at least 80% of their
# grams in the code page (mklanguagesdef --if-written). A gram with a letter the code page lacks
# keeps its place, written with '?', so that every profile keeps its full length.
#
# Western: Catalan is left out: beside Spanish and Italian it leaves those two without a clear
# lead. Norwegian is the Nynorsk profile; the Bokmal one wins over Danish on Danish text.
# Bosnian and Serbian in Latin letters are left out beside Croatian for the same reason.
set(TEXTCAT_DIR /usr/share/libexttextcat)
set(TEXTCAT_LANGUAGES_1252
  English=en German=de French=fr Spanish=es Italian=it Portuguese=pt Dutch=nl
  Swedish=sv Danish=da Norwegian=nn Finnish=fi Icelandic=is Basque=eu
  Irish=ga Afrikaans=af Indonesian=id Swahili=sw Latin=la Estonian=et Albanian=sq)
set(TEXTCAT_LANGUAGES_1250
  Polish=pl Czech=cs Slovak=sk Hungarian=hu Croatian=hr Slovenian=sl Romanian=ro)
set(TEXTCAT_LANGUAGES_1251
  Russian=ru Ukrainian=uk Belarusian=be Bulgarian=bg Macedonian=mk Serbian=sr-Cyrl
  Kazakh=kk Kyrgyz=ky Tatar=tt Mongolian=mn Tajik=tg)
set(TEXTCAT_LANGUAGES_1253 Greek=el)
set(TEXTCAT_LANGUAGES_1254 Turkish=tr Azerbaijani=az Uzbek=uz)
set(TEXTCAT_LANGUAGES_1255 Hebrew=he Yiddish=yi)
set(TEXTCAT_LANGUAGES_1256 Arabic=ar Persian=fa)
set(TEXTCAT_LANGUAGES_1257 Lithuanian=lt Latvian=lv)
set(TEXTCAT_LANGUAGES_1258 Vietnamese=vi)
set(TEXTCAT_LANGUAGES_874 Thai=th)
set(TEXTCAT_CODE_PAGES 1252 874 1250 1251 1253 1254 1255 1256 1257 1258)

add_executable(mklanguagesdef ${CMAKE_CURRENT_LIST_DIR}/mklanguagesdef.cpp)
target_link_libraries(mklanguagesdef PRIVATE core_base)
set(languages_notice ${CMAKE_BINARY_DIR}/bin/languages.def.copyright)
set(languages_outputs ${languages_notice})
foreach(page ${TEXTCAT_CODE_PAGES})
  set(pairs ${TEXTCAT_LANGUAGES_${page}})
  if(NOT page EQUAL 1252)
    list(APPEND pairs --if-written ${TEXTCAT_LANGUAGES_1252})
  endif()
  set(lang_args)
  set(lang_files)
  foreach(pair ${pairs})
    if(pair STREQUAL "--if-written")
      list(APPEND lang_args ${pair})
      continue()
    endif()
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 lname)
    list(GET parts 1 lcode)
    list(APPEND lang_args "${lname}=${TEXTCAT_DIR}/${lcode}.lm")
    list(APPEND lang_files "${TEXTCAT_DIR}/${lcode}.lm")
  endforeach()
  if(page EQUAL 1252)
    set(out_dir ${CMAKE_BINARY_DIR}/bin)
  else()
    set(out_dir ${CMAKE_BINARY_DIR}/bin/cp${page})
  endif()
  add_custom_command(OUTPUT ${out_dir}/languages.def
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND mklanguagesdef ${out_dir}/languages.def ${page} ${lang_args}
    DEPENDS mklanguagesdef ${lang_files}
    COMMENT "Generating languages.def of code page ${page}")
  list(APPEND languages_outputs ${out_dir}/languages.def)
endforeach()
add_custom_command(OUTPUT ${languages_notice}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/libexttextcat-data/copyright ${languages_notice}
  DEPENDS /usr/share/doc/libexttextcat-data/copyright)
add_custom_target(languages_def ALL DEPENDS ${languages_outputs})
foreach(t core_engines_tests dialogs_tests addin_tests)
  if(TARGET ${t})
    add_dependencies(${t} languages_def)
  endif()
endforeach()
# For the install: the code pages that have a file of their own folder.
set_property(GLOBAL PROPERTY VELMORANT_LANGUAGE_CODE_PAGES ${TEXTCAT_CODE_PAGES})
