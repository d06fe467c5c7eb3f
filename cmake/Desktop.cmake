# Desktop integration: the editor's single instance over the session bus, the icon in the sizes
# a desktop asks for, the manual page, the install rules and the tests of what they install.
# `cmake --install build --prefix P` (or `make install PREFIX=P`) installs:
#   P/bin/brushveil
#   P/share/brushveil/...                          the resources, found from bin/ at run time
#   P/share/applications/org.brushveil.BrushVeil.desktop
#   P/share/metainfo/org.brushveil.BrushVeil.metainfo.xml
#   P/share/icons/hicolor/scalable/apps/org.brushveil.BrushVeil.svg
#   P/share/icons/hicolor/NxN/apps/org.brushveil.BrushVeil.png   (sizes below)
#   P/share/man/man1/brushveil.1

set(BV_APP_ID "org.brushveil.BrushVeil")
set(BV_DESKTOP_DIR "${CMAKE_SOURCE_DIR}/resources/desktop")
set(BV_ICON_SVG "${CMAKE_SOURCE_DIR}/resources/icons/brushveil.svg")
set(BV_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# A later start hands its photos to the running editor over the session bus.
target_link_libraries(brushveil_widgets PUBLIC Qt6::DBus)

# The PNG sizes of the icon, drawn from its SVG at build time.
add_executable(bv_iconsizes "${CMAKE_SOURCE_DIR}/cmake/tools/iconsizes.cpp")
target_link_libraries(bv_iconsizes PRIVATE Qt6::Gui Qt6::Svg)
bv_warnings(bv_iconsizes)
set_target_properties(bv_iconsizes PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")
set(bv_icon_dir "${CMAKE_BINARY_DIR}/icons/hicolor")
set(bv_icon_pngs)
foreach(size IN LISTS BV_ICON_SIZES)
  list(APPEND bv_icon_pngs "${bv_icon_dir}/${size}x${size}/apps/${BV_APP_ID}.png")
endforeach()
add_custom_command(OUTPUT ${bv_icon_pngs}
  COMMAND bv_iconsizes "${BV_ICON_SVG}" "${bv_icon_dir}" "${BV_APP_ID}" ${BV_ICON_SIZES}
  DEPENDS bv_iconsizes "${BV_ICON_SVG}"
  COMMENT "Drawing the icon sizes"
  VERBATIM)
add_custom_target(bv_icons ALL DEPENDS ${bv_icon_pngs})

# The manual page, dated by the newest release of the metainfo.
set(bv_metainfo "${BV_DESKTOP_DIR}/${BV_APP_ID}.metainfo.xml")
file(READ "${bv_metainfo}" bv_metainfo_text)
string(REGEX MATCH "<release version=\"([^\"]+)\" date=\"([^\"]+)\"" bv_release "${bv_metainfo_text}")
set(bv_release_date "${CMAKE_MATCH_2}")
set(bv_manpage "${CMAKE_BINARY_DIR}/man/brushveil.1")
add_custom_command(OUTPUT "${bv_manpage}"
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:brushveil>
    -DTEMPLATE=${BV_DESKTOP_DIR}/brushveil.1.in -DOUTPUT=${bv_manpage}
    -DPROJECT_VERSION=${PROJECT_VERSION} -DMAN_DATE=${bv_release_date}
    -P "${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake"
  DEPENDS brushveil "${BV_DESKTOP_DIR}/brushveil.1.in" "${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake"
    "${bv_metainfo}"
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(bv_manpage ALL DEPENDS "${bv_manpage}")

install(TARGETS brushveil RUNTIME DESTINATION bin)
# The desktop files go to their own places, not among the program's data.
install(DIRECTORY "${BRUSHVEIL_RESOURCE_DIR}/" DESTINATION share/brushveil
  PATTERN "desktop" EXCLUDE)
install(FILES "${BV_DESKTOP_DIR}/${BV_APP_ID}.desktop" DESTINATION share/applications)
install(FILES "${bv_metainfo}" DESTINATION share/metainfo)
install(FILES "${BV_ICON_SVG}" DESTINATION share/icons/hicolor/scalable/apps
  RENAME "${BV_APP_ID}.svg")
install(DIRECTORY "${bv_icon_dir}/" DESTINATION share/icons/hicolor)
install(FILES "${bv_manpage}" DESTINATION share/man/man1)

# The tests that run the program itself, or install it into a folder of their own.
if(BRUSHVEIL_TESTS)
  list(JOIN BV_ICON_SIZES " " bv_icon_sizes_text)
  foreach(test cli_tst_install cli_tst_batch cli_tst_filelists cli_tst_failures cli_tst_scheduler
      app_tst_gui_singleinstance)
    if(TARGET ${test})
      target_compile_definitions(${test} PRIVATE
        BV_PROGRAM="$<TARGET_FILE:brushveil>"
        BV_BUILD_DIR="${CMAKE_BINARY_DIR}"
        BV_CMAKE_COMMAND="${CMAKE_COMMAND}"
        BV_APP_ID="${BV_APP_ID}"
        BV_PROJECT_VERSION="${PROJECT_VERSION}"
        BV_ICON_SIZES="${bv_icon_sizes_text}")
      add_dependencies(${test} brushveil bv_icons bv_manpage)
    endif()
  endforeach()
endif()
