# The window layer's pictures: SVG sources in this folder, rendered to PNG at build time with
# rsvg-convert (Debian's librsvg2-bin) and linked into Velkaro.exe as RCDATA resources by name;
# the program icon is put together from renders of AppIcon.svg with ImageMagick.
find_program(VK_RSVG_CONVERT rsvg-convert)
find_program(VK_MAGICK NAMES magick convert)
if(NOT VK_RSVG_CONVERT OR NOT VK_MAGICK)
  message(FATAL_ERROR "The window layer's pictures need rsvg-convert (librsvg2-bin) and ImageMagick")
endif()

set(VK_ART_DIR ${CMAKE_CURRENT_SOURCE_DIR}/art)
set(VK_ART_OUT ${CMAKE_CURRENT_BINARY_DIR}/art)
file(MAKE_DIRECTORY ${VK_ART_OUT})
file(GLOB VK_ART_SOURCES CONFIGURE_DEPENDS ${VK_ART_DIR}/*.svg)
list(REMOVE_ITEM VK_ART_SOURCES ${VK_ART_DIR}/AppIcon.svg)
set(VK_ART_PNGS)
set(VK_ART_RC_LINES "")
foreach(svg IN LISTS VK_ART_SOURCES)
  get_filename_component(name ${svg} NAME_WE)
  set(png ${VK_ART_OUT}/${name}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${VK_RSVG_CONVERT} --format=png --output=${png} ${svg}
    DEPENDS ${svg} VERBATIM)
  list(APPEND VK_ART_PNGS ${png})
  string(APPEND VK_ART_RC_LINES "${name} RCDATA \"${png}\"\n")
endforeach()

set(VK_APP_ICON ${VK_ART_OUT}/Velkaro.ico)
set(_icon_parts)
foreach(size 16 24 32 48 256)
  set(_part ${VK_ART_OUT}/AppIcon-${size}.png)
  add_custom_command(OUTPUT ${_part}
    COMMAND ${VK_RSVG_CONVERT} --format=png --width=${size} --height=${size} --output=${_part}
            ${VK_ART_DIR}/AppIcon.svg
    DEPENDS ${VK_ART_DIR}/AppIcon.svg VERBATIM)
  list(APPEND _icon_parts ${_part})
endforeach()
add_custom_command(OUTPUT ${VK_APP_ICON}
  COMMAND ${VK_MAGICK} ${_icon_parts} ${VK_APP_ICON}
  DEPENDS ${_icon_parts} VERBATIM)
add_custom_target(vk_ui_art DEPENDS ${VK_ART_PNGS} ${VK_APP_ICON})
