# What `cmake --install` lays out. The program keeps its settings file beside
# itself, so on Linux the real binary gets a folder of its own,
# PREFIX/lib/varnoku/varnoku, and PREFIX/bin/varnoku is a relative link to it;
# the desktop entry, the icons and the AppStream metadata go under
# PREFIX/share. On Windows the prefix is the program's folder.

set(VARNOKU_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)
set(VARNOKU_RESOURCES_BINARY_DIR ${PROJECT_BINARY_DIR}/resources)

if(WIN32)
  install(TARGETS varnoku RUNTIME DESTINATION .)
  return()
endif()

install(TARGETS varnoku RUNTIME DESTINATION lib/varnoku)

# The link is made in the build tree and installed as it is, so it lands in
# install_manifest.txt and honours DESTDIR like every other file.
set(varnokuLink ${CMAKE_CURRENT_BINARY_DIR}/install-link/varnoku)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install-link)
file(CREATE_LINK ../lib/varnoku/varnoku ${varnokuLink} SYMBOLIC)
install(FILES ${varnokuLink} DESTINATION bin)

install(FILES ${VARNOKU_RESOURCES_BINARY_DIR}/varnoku.desktop DESTINATION share/applications)
install(FILES ${VARNOKU_RESOURCES_BINARY_DIR}/varnoku.metainfo.xml DESTINATION share/metainfo)
foreach(size IN LISTS VARNOKU_ICON_SIZES)
  install(FILES ${VARNOKU_RESOURCES_DIR}/icon-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps
    RENAME varnoku.png)
endforeach()
install(FILES ${VARNOKU_RESOURCES_DIR}/varnoku.svg DESTINATION share/icons/hicolor/scalable/apps)
