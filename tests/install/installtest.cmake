# Installs the build tree into a fresh prefix and checks the installed tree: the files are where the
# program and the desktop look for them, the desktop entry validates, the installed help book and catalog
# are found from <prefix>/bin, and the installed program, run from another folder without a display,
# touches a file and opens its German catalog from <prefix>/share/locale without loading a GUI library, and
# for window mode starts the installed window part.
cmake_minimum_required(VERSION 3.18)

function(check_run)
  cmake_parse_arguments(RUN "" "WORKING_DIRECTORY;EXPECT" "COMMAND" ${ARGN})
  if(NOT DEFINED RUN_EXPECT)
    set(RUN_EXPECT 0)
  endif()
  execute_process(COMMAND ${RUN_COMMAND} WORKING_DIRECTORY ${RUN_WORKING_DIRECTORY}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL RUN_EXPECT)
    message(FATAL_ERROR "${RUN_COMMAND}\nended with ${result}, expected ${RUN_EXPECT}\n${out}${err}")
  endif()
  set(RUN_OUTPUT "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX})
file(MAKE_DIRECTORY ${PREFIX})
set(ELSEWHERE ${PREFIX}/elsewhere)
file(MAKE_DIRECTORY ${ELSEWHERE})
check_run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} WORKING_DIRECTORY ${ELSEWHERE})

set(expected
  share/qvtouch/qvtouch.htb
  share/qvtouch/de/qvtouch.htb
  share/locale/de/LC_MESSAGES/qvlang.mo
  share/applications/qvtouch.desktop
  share/icons/hicolor/48x48/apps/qvtouch.png
  share/icons/hicolor/256x256/apps/qvtouch.png
  share/bash-completion/completions/qvtouch
  share/zsh/vendor-completions/_qvtouch
  share/fish/vendor_completions.d/qvtouch.fish
  share/man/man1/qvtouch.1.gz
  share/man/de/man1/qvtouch.1.gz
  share/metainfo/com.example.qvtouch.metainfo.xml)
if(EXPECT_PROGRAM)
  list(APPEND expected bin/qvtouch libexec/qvtouch/qvtouch-window)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

check_run(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/qvtouch.desktop WORKING_DIRECTORY ${ELSEWHERE})
if(NOT RUN_OUTPUT STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate complains:\n${RUN_OUTPUT}")
endif()

check_run(COMMAND ${CMAKE_COMMAND} -E env QVTOUCH_INSTALLED_PREFIX=${PREFIX} LANG=C
                  ${RESOURCE_TESTS} --gtest_filter=InstalledLayout.*
          WORKING_DIRECTORY ${ELSEWHERE})

if(EXPECT_PROGRAM)
  if(NOT STRACE)
    message(FATAL_ERROR "strace is needed to watch the installed program open its catalog")
  endif()
  # An unattended touch of one old file, in German, with no display.
  set(victim ${ELSEWHERE}/old.txt)
  file(WRITE ${victim} "x")
  check_run(COMMAND touch -d "2001-02-03 04:05:06" ${victim} WORKING_DIRECTORY ${ELSEWHERE})
  check_run(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY LANGUAGE=de LANG=de_DE.UTF-8
                    ${STRACE} -f -qq -e trace=openat -o ${PREFIX}/strace.log ${PREFIX}/bin/qvtouch -p old.txt
            WORKING_DIRECTORY ${ELSEWHERE} EXPECT 255)
  if(NOT RUN_OUTPUT STREQUAL "")
    message(FATAL_ERROR "the unattended touch printed:\n${RUN_OUTPUT}")
  endif()
  file(TIMESTAMP ${victim} year "%Y")
  if(year STREQUAL "2001")
    message(FATAL_ERROR "the installed program did not touch ${victim}")
  endif()
  file(STRINGS ${PREFIX}/strace.log gui REGEX "/lib(gtk|gdk|X11|xcb|wx_gtk)[^\"/]*\\.so")
  if(gui)
    message(FATAL_ERROR "the installed program's unattended touch opens GUI libraries:\n${gui}")
  endif()
  file(STRINGS ${PREFIX}/strace.log opened REGEX "share/locale/de/LC_MESSAGES/qvlang.mo\"")
  list(FILTER opened EXCLUDE REGEX "= -1 ")
  if(NOT opened)
    file(READ ${PREFIX}/strace.log log)
    message(FATAL_ERROR "the installed program did not open ${PREFIX}/share/locale/de/LC_MESSAGES/qvlang.mo:\n${log}")
  endif()

  # Window mode: the installed qvtouch, started through a link from another folder, replaces itself by the
  # installed window part (given a display that answers and closes the connection, which the window part
  # then reports).
  file(CREATE_LINK ${PREFIX}/bin/qvtouch ${ELSEWHERE}/qvtouch-link SYMBOLIC)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/withdisplay.sh
                          ${STRACE} -qq -e trace=execve -o ${PREFIX}/exec.log ${ELSEWHERE}/qvtouch-link
                  WORKING_DIRECTORY ${ELSEWHERE} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(STRINGS ${PREFIX}/exec.log started REGEX "execve\\(\"${PREFIX}/libexec/qvtouch/qvtouch-window\".* = 0")
  if(NOT started OR err MATCHES "window part")
    file(READ ${PREFIX}/exec.log log)
    message(FATAL_ERROR "the installed qvtouch did not start ${PREFIX}/libexec/qvtouch/qvtouch-window:\n${log}${out}${err}")
  endif()
endif()
