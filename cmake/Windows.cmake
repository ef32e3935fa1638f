# The Windows build's own parts: the programs' resources (icon, version information, manifest), what goes
# into the package (install component `windows`), and the package itself (the MSI and the zip). Included
# by the top-level CMakeLists.txt when cross-compiling for Windows (cmake/mingw-w64-x86_64.cmake).
#
# A program of the package is declared once, where its target is made:
#
#   touch_windows_program(<target> CONSOLE|WINDOW DESCRIPTION <text>)
#
# It becomes qvtouch.com (CONSOLE: the console subsystem, for the command line) or qvtouch.exe (WINDOW: the
# window subsystem, the Start-menu shortcut's target), gets the icon, the version information and the
# manifest, and is installed into the package. On Linux the call does nothing (CMakeLists.txt).
#
# Any other file of the package is one install(... COMPONENT windows) line, with its destination relative to
# the installation folder (C:\Program Files\qvtouch).

set(TOUCH_WINDOWS_RES_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
find_program(WIXL wixl REQUIRED)
set(TOUCH_WINDOWS_PACKAGE_NAME qvtouch-${PROJECT_VERSION}-win64)
# Windows keeps three version fields in an MSI's ProductVersion and four in a program's version resource.
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(TOUCH_VERSION_${part} 0)
  else()
    set(TOUCH_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
set(TOUCH_MSI_VERSION ${TOUCH_VERSION_MAJOR}.${TOUCH_VERSION_MINOR}.${TOUCH_VERSION_PATCH})
# The maker's name: the rights line without its "(C) <years>" front.
string(REGEX REPLACE "^\\(C\\) *<COPYRIGHT_YEARS> *" "" TOUCH_MAKER "${TOUCH_COPYRIGHT}")
string(REPLACE "<COPYRIGHT_YEARS>" "${TOUCH_COPYRIGHT_YEARS}" TOUCH_COPYRIGHT_LINE "${TOUCH_COPYRIGHT}")

# The toolkit's resource folder (wx/msw/wx.rc and what it names) from its compiler flags.
set(TOUCH_WX_RC_INCLUDES)
foreach(flag ${WX_GUI_CXX})
  if(flag MATCHES "^-I(.+)")
    list(APPEND TOUCH_WX_RC_INCLUDES ${CMAKE_MATCH_1})
  endif()
endforeach()

# The manifest: Common Controls 6, per-monitor DPI awareness, paths beyond MAX_PATH, no elevation. It asks
# for no UTF-8 code page: the program calls the wide Windows functions throughout.
configure_file(${TOUCH_WINDOWS_RES_DIR}/qvtouch.manifest.in ${CMAKE_BINARY_DIR}/windows/qvtouch.manifest @ONLY)

function(touch_windows_program target kind)
  cmake_parse_arguments(PROGRAM "" "DESCRIPTION" "" ${ARGN})
  if(kind STREQUAL "CONSOLE")
    set(suffix .com)
  elseif(kind STREQUAL "WINDOW")
    set(suffix .exe)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  else()
    message(FATAL_ERROR "touch_windows_program(${target}): CONSOLE or WINDOW, not '${kind}'")
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME qvtouch SUFFIX ${suffix}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(TOUCH_FILE_NAME qvtouch${suffix})
  set(TOUCH_FILE_DESCRIPTION "${PROGRAM_DESCRIPTION}")
  set(TOUCH_ICON_FILE ${TOUCH_WINDOWS_RES_DIR}/qvtouch.ico)
  set(TOUCH_MANIFEST_FILE ${CMAKE_BINARY_DIR}/windows/qvtouch.manifest)
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${TOUCH_WINDOWS_RES_DIR}/qvtouch.rc.in ${rc} @ONLY)
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${TOUCH_WX_RC_INCLUDES})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${TOUCH_ICON_FILE} ${TOUCH_MANIFEST_FILE})
  target_sources(${target} PRIVATE ${rc})
  install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT windows)
  set_property(GLOBAL APPEND PROPERTY TOUCH_WINDOWS_PROGRAMS ${target})
endfunction()

# The catalogs as the toolkit looks for them beside the program on Windows: <lang>/LC_MESSAGES/qvlang.mo
# (po/ builds each po/<lang>.po there in the build folder).
file(GLOB TOUCH_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
foreach(po ${TOUCH_PO_FILES})
  get_filename_component(lang ${po} NAME_WE)
  install(FILES ${CMAKE_BINARY_DIR}/${lang}/LC_MESSAGES/qvlang.mo DESTINATION ${lang}/LC_MESSAGES COMPONENT windows)
endforeach()

# The read-me and the copyright notice, as text files Windows opens with a double click.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION . RENAME copyright.txt COMPONENT windows)

# The package: build-windows/qvtouch-<version>-win64.msi and .zip from one staged installation, so both
# hold the same files. Called at the end of the top-level CMakeLists.txt, when every program is declared.
# The help files are those help/ lists in TOUCH_HELP_CHM_FILES (qvtouch.chm and <lang>/qvtouch.chm of the
# build folder), each installed at the same place relative to the programs.
function(touch_windows_package)
  get_property(programs GLOBAL PROPERTY TOUCH_WINDOWS_PROGRAMS)
  if(NOT TARGET helpchm OR NOT TOUCH_HELP_CHM_FILES)
    message(FATAL_ERROR "The Windows package needs the help files of help/ (target helpchm)")
  endif()
  foreach(chm ${TOUCH_HELP_CHM_FILES})
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${chm})
    get_filename_component(dir ${rel} DIRECTORY)
    if(dir STREQUAL "")
      set(dir .)
    endif()
    install(FILES ${chm} DESTINATION ${dir} COMPONENT windows)
  endforeach()

  set(TOUCH_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR})
  set(TOUCH_PACKAGE_ICON ${TOUCH_WINDOWS_RES_DIR}/qvtouch.ico)
  configure_file(${TOUCH_WINDOWS_RES_DIR}/package-settings.cmake.in ${CMAKE_BINARY_DIR}/windows/package-settings.cmake
                 @ONLY)
  add_custom_target(windows_package
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${CMAKE_BINARY_DIR}/windows/package-settings.cmake
            -P ${TOUCH_WINDOWS_RES_DIR}/package.cmake
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${TOUCH_WINDOWS_PACKAGE_NAME}.msi ${CMAKE_BINARY_DIR}/${TOUCH_WINDOWS_PACKAGE_NAME}.zip
    COMMENT "Packaging ${TOUCH_WINDOWS_PACKAGE_NAME}.msi and .zip"
    VERBATIM)
  add_dependencies(windows_package ${programs} catalogs helpchm)
endfunction()
