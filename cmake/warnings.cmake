# varnoku_warnings: the warnings every target of ours is built with, errors
# with VARNOKU_WERROR. Shared by the program and the plain libraries' own
# build for Windows (tests/windows).
add_library(varnoku_warnings INTERFACE)
if(MSVC)
  target_compile_options(varnoku_warnings INTERFACE /W4 /utf-8 /permissive-)
  if(VARNOKU_WERROR)
    target_compile_options(varnoku_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(varnoku_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
  if(VARNOKU_WERROR)
    target_compile_options(varnoku_warnings INTERFACE -Werror)
  endif()
endif()
