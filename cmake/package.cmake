# The Debian package, varnoku_VERSION_ARCH.deb, made by CPack from what
# `cmake --install` lays out under /usr (scripts/package builds it).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnoku)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package is signed for by whoever signed the latest changelog entry.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNOKU_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [=[
ぱるきね (varnoku) is a small desktop utility for writing Japanese text
against a length limit, such as a contest entry or a form field. Type or paste
the text into its main window; a status window beside it shows, as you write,
how long the text is and how it compares with the maximum, how long the
selection is and how long the text would be without it, and how long the text
on the clipboard is and how long the text would be after pasting it over the
selection. The report turns red when the text is over the maximum.

Lengths are counted in characters (UTF-16 units) or in code page 932
(Shift-JIS) bytes. The maximum and the unit are kept for each user.]=])

# The libraries come from the binary itself (dpkg-shlibdeps). What it loads at
# run time cannot be read from it: Qt's platform plugins, without which it
# opens no window, and, wanted but not needed, the Japanese translation of
# Qt's own texts and a Japanese gothic font of the families it asks for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
