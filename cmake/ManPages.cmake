# The translated manual pages, made with po4a from doc/qvtouch.1 and the catalogs doc/po/<lang>.po by the
# configuration doc/po4a.cfg (whose [po4a_langs] line names the languages).
#   MODE=translate: writes ${OUTPUT_DIR}/<lang>/qvtouch.1 for every language, with @PROJECT_VERSION@ filled
#                   in as in the English page; fails when a catalog does not translate every text.
#   MODE=check:     fails unless doc/po/qvtouch.1.pot holds exactly the texts of the English page and every
#                   catalog translates each of them, none fuzzy, and holds no text the page no longer has.
# Both run po4a with the configuration's own options (its --keep 100 among them).
cmake_minimum_required(VERSION 3.18)

set(CONFIG ${SOURCE_DIR}/po4a.cfg)
file(STRINGS ${CONFIG} langs_line REGEX "^\\[po4a_langs\\]")
string(REGEX REPLACE "^\\[po4a_langs\\][ \t]*" "" langs "${langs_line}")
separate_arguments(langs UNIX_COMMAND "${langs}")
if(NOT langs)
  message(FATAL_ERROR "${CONFIG} names no language ([po4a_langs])")
endif()
# groff's hyphenation patterns for each language (in groff-base); without them groff breaks the words of a
# translated page by the English patterns.
set(patterns_de hyphen.den)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "translate")
  # The catalogs are read, never changed; po4a looks for its inputs in --destdir first, an empty folder here.
  execute_process(COMMAND ${PO4A} --no-update --force --destdir ${WORK_DIR} ${CONFIG}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "po4a failed:\n${out}")
  endif()
  foreach(lang ${langs})
    # po4a leaves out, with exit status 0, a page whose catalog is not complete.
    if(NOT EXISTS ${WORK_DIR}/${lang}/qvtouch.1)
      message(FATAL_ERROR "The ${lang} manual page was not made: doc/po/${lang}.po does not translate every "
                          "text of doc/qvtouch.1. Run `cmake --build build --target update-man-po` and translate "
                          "what it marks new or fuzzy.\n${out}")
    endif()
    file(READ ${WORK_DIR}/${lang}/qvtouch.1 page)
    string(CONFIGURE "${page}" page @ONLY)
    # Said on the first line, the encoding is what man-db's preconv reads the page in, whatever the locale.
    set(page ".\\\" -*- coding: UTF-8 -*-\n${page}")
    if(patterns_${lang})
      string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.if \\\\n(.g .hla ${lang}\n.if \\\\n(.g .hpf ${patterns_${lang}}\n"
                           page "${page}")
    endif()
    file(WRITE ${OUTPUT_DIR}/${lang}/qvtouch.1 "${page}")
  endforeach()
elseif(MODE STREQUAL "check")
  # po4a brings a copy of the catalogs up to date with the page; the catalogs themselves are compared with it.
  file(COPY ${CONFIG} ${SOURCE_DIR}/qvtouch.1 DESTINATION ${WORK_DIR})
  file(COPY ${SOURCE_DIR}/po DESTINATION ${WORK_DIR})
  execute_process(COMMAND ${PO4A} --no-translations --force ${WORK_DIR}/po4a.cfg
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "po4a failed:\n${out}")
  endif()
  set(fresh ${WORK_DIR}/po/qvtouch.1.pot)
  set(hint "run `cmake --build build --target update-man-po` and translate what it marks new or fuzzy")
  set(problems "")
  # Each direction: every text of the first file is in the second.
  execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${SOURCE_DIR}/po/qvtouch.1.pot ${fresh}
                  RESULT_VARIABLE missing ERROR_VARIABLE out1)
  execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${fresh} ${SOURCE_DIR}/po/qvtouch.1.pot
                  RESULT_VARIABLE stale ERROR_VARIABLE out2)
  if(NOT missing EQUAL 0 OR NOT stale EQUAL 0)
    string(APPEND problems "doc/po/qvtouch.1.pot does not hold the texts of doc/qvtouch.1:\n${out1}${out2}")
  endif()
  foreach(lang ${langs})
    # Every text of the page translated, none fuzzy (msgcmp counts a fuzzy or empty translation as missing).
    execute_process(COMMAND ${MSGCMP} -N ${SOURCE_DIR}/po/${lang}.po ${fresh}
                    RESULT_VARIABLE untranslated ERROR_VARIABLE out1)
    # No text the page no longer has.
    execute_process(COMMAND ${MSGCMP} -N --use-untranslated --use-fuzzy ${fresh} ${SOURCE_DIR}/po/${lang}.po
                    RESULT_VARIABLE stale ERROR_VARIABLE out2)
    if(NOT untranslated EQUAL 0 OR NOT stale EQUAL 0)
      string(APPEND problems "doc/po/${lang}.po is not a complete translation of doc/qvtouch.1:\n${out1}${out2}")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "${problems}(${hint})")
  endif()
else()
  message(FATAL_ERROR "MODE must be translate or check")
endif()
