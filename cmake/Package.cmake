# The Debian package: `cpack -G DEB` in the build folder. Dependencies are computed from the linked
# libraries (dpkg-shlibdeps), not listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvtouch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Touch developers <${TOUCH_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give selected files a new date and time")
# The extended description; CPack puts the summary line in front and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Touch gives every file selected by a rule list under one or more start
folders a new modification time (optionally also creation and access time),
or moves each file's own times by a number of seconds, and sets, clears or
leaves its read-only, hidden, archive and system attributes.

It works in a window, or unattended from the command line (qvtouch -p),
where it needs no display and loads no window toolkit (the windows are
a program of their own in /usr/libexec/qvtouch, started by qvtouch).
It never follows a link out of the folders it was given, changes each
file at most once per run, and reports every failure.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOUCH_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
