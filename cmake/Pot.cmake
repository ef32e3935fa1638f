# Extracts the translatable texts of the program's sources into a gettext template.
#   MODE=update: writes the template to ${POT}.
#   MODE=check:  extracts into ${WORK_DIR} and fails when ${POT} does not hold exactly the same texts.
# Both modes make the same xgettext call, so a template that `--target pot` wrote always passes the check.
cmake_minimum_required(VERSION 3.18)

set(SOURCE_FOLDERS core cli gui platform)
set(sources)
foreach(folder ${SOURCE_FOLDERS})
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)

if(MODE STREQUAL "update")
  set(output ${POT})
elseif(MODE STREQUAL "check")
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(output ${WORK_DIR}/fresh.pot)
else()
  message(FATAL_ERROR "MODE must be update or check")
endif()

execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --force-po --add-comments=TRANSLATORS:
          --add-location=file --package-name=qvtouch --package-version=${PROJECT_VERSION}
          --keyword=_ --keyword=wxGetTranslation --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE
          --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3
          --keyword=wxTRANSLATE_IN_CONTEXT:1c,2
          --output=${output} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()

if(MODE STREQUAL "check")
  if(NOT EXISTS ${POT})
    message(FATAL_ERROR "${POT} is missing: run `cmake --build build --target pot`")
  endif()
  # Each direction: every text of the first file is in the second.
  execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${POT} ${output} RESULT_VARIABLE missing ERROR_VARIABLE out1)
  execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${output} ${POT} RESULT_VARIABLE stale ERROR_VARIABLE out2)
  if(NOT missing EQUAL 0 OR NOT stale EQUAL 0)
    message(FATAL_ERROR "po/qvlang.pot does not match the texts of the sources: run "
                        "`cmake --build build --target pot` (and `--target update-po`).\n${out1}${out2}")
  endif()
endif()
