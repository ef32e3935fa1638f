# Makes <build>/qvtouch-<version>-win64.zip and .msi from one staged installation of the component
# `windows` (cmake/Windows.cmake), so that both hold the same files:
#
#   cmake -DSETTINGS=<build>/windows/package-settings.cmake -P packaging/windows/package.cmake
#
# The zip holds the files in a folder qvtouch-<version>-win64/. The MSI's file list is generated from the
# staged files, one component per file, each with a GUID derived from its path: a file keeps its component
# from one version to the next, as Windows Installer requires.
include(${SETTINGS})

set(stage ${BUILD_DIR}/windows/stage)
set(root ${stage}/${PACKAGE_NAME})
file(REMOVE_RECURSE ${stage})
# The programs are stripped of their symbols, as a shipped program is.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root} --component windows --strip
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the staged installation failed")
endif()
foreach(program qvtouch.exe qvtouch.com)
  if(NOT EXISTS ${root}/${program})
    message(FATAL_ERROR "the package has no ${program} (declare it with touch_windows_program)")
  endif()
endforeach()

# The zip.
set(zip ${BUILD_DIR}/${PACKAGE_NAME}.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${PACKAGE_NAME}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "making ${zip} failed")
endif()

# An identifier Windows Installer accepts (letters, digits, "_" and "."; at most 72 characters), unique
# per path.
function(msi_id out prefix path)
  string(MD5 hash "${path}")
  string(SUBSTRING ${hash} 0 8 hash)
  get_filename_component(name "${path}" NAME)
  string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" name "${name}")
  string(SUBSTRING "${name}" 0 40 name)
  set(${out} ${prefix}_${name}_${hash} PARENT_SCOPE)
endfunction()

# wixl takes the files' paths relative to the folder of the .wxs file.
set(wxs_dir ${BUILD_DIR}/windows)
file(RELATIVE_PATH TOUCH_PACKAGE_ICON ${wxs_dir} ${TOUCH_PACKAGE_ICON})

# The <Directory>/<Component> elements of one staged folder and everything below it.
set(namespace 9B0E6C3A-51D4-4E7F-A2C8-6D3F1B7E0A95)
set(refs "")
function(msi_folder out rel indent)
  set(xml "")
  if(rel STREQUAL "")
    set(dir ${root})
  else()
    set(dir ${root}/${rel})
  endif()
  file(GLOB entries RELATIVE ${dir} ${dir}/*)
  list(SORT entries)
  foreach(entry ${entries})
    if(rel STREQUAL "")
      set(path ${entry})
    else()
      set(path ${rel}/${entry})
    endif()
    if(IS_DIRECTORY ${root}/${path})
      msi_id(id d "${path}")
      msi_folder(inner "${path}" "${indent}  ")
      string(APPEND xml "${indent}<Directory Id=\"${id}\" Name=\"${entry}\">\n${inner}${indent}</Directory>\n")
    else()
      msi_id(cid c "${path}")
      msi_id(fid f "${path}")
      string(UUID guid NAMESPACE ${namespace} NAME "${path}" TYPE SHA1 UPPER)
      file(RELATIVE_PATH source ${wxs_dir} ${root}/${path})
      string(APPEND xml "${indent}<Component Id=\"${cid}\" Guid=\"{${guid}}\" Win64=\"yes\">\n"
                        "${indent}  <File Id=\"${fid}\" Name=\"${entry}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
                        "${indent}</Component>\n")
      string(APPEND refs "      <ComponentRef Id=\"${cid}\"/>\n")
    endif()
  endforeach()
  set(refs "${refs}" PARENT_SCOPE)
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()
msi_folder(TOUCH_MSI_DIRECTORIES "" "          ")
string(REGEX REPLACE "\n$" "" TOUCH_MSI_DIRECTORIES "${TOUCH_MSI_DIRECTORIES}")
string(REGEX REPLACE "\n$" "" TOUCH_MSI_COMPONENT_REFS "${refs}")

set(wxs ${wxs_dir}/qvtouch.wxs)
configure_file(${WXS_TEMPLATE} ${wxs} @ONLY)
set(msi ${BUILD_DIR}/${PACKAGE_NAME}.msi)
file(REMOVE ${msi})
execute_process(COMMAND ${WIXL} -a x64 -o ${msi} ${wxs} RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${msi})
  message(FATAL_ERROR "wixl could not make ${msi} from ${wxs}")
endif()
message(STATUS "Made ${msi} and ${zip}")
