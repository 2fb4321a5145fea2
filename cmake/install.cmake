# Installing the demo like a program: the version everything prints, the
# install rules (programs, data.pak, desktop entry, icons, man pages,
# documents) and the Debian package made by CPack (scripts/package.sh).

# Installing and packaging take the build as it stands and never rebuild it:
# the package test runs CPack beside other tests that execute the programs,
# and a relink under them would fail those tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# The one version: project(velmora VERSION ...) above.
set(VELMORA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/velmora_version.h.in" "${VELMORA_GENERATED_DIR}/velmora_version.h" @ONLY)
target_include_directories(velmora_shell PUBLIC "${VELMORA_GENERATED_DIR}")
target_include_directories(velmora-tool PRIVATE "${VELMORA_GENERATED_DIR}")

# Debian's games live in games/ with their data in share/games/<name>/; the
# demo finds its data.pak beside itself in either layout.
option(VELMORA_GAMES_LAYOUT "Install the demo in games/ and its data in share/games/velmora/" OFF)
if(VELMORA_GAMES_LAYOUT)
  set(VELMORA_INSTALL_GAME_BINDIR "games")
  set(VELMORA_INSTALL_GAME_DATADIR "share/games/velmora")
else()
  set(VELMORA_INSTALL_GAME_BINDIR "bin")
  set(VELMORA_INSTALL_GAME_DATADIR "share/velmora")
endif()

set(velmora_dist "${CMAKE_SOURCE_DIR}/dist")
set(velmora_dist_out "${CMAKE_BINARY_DIR}/dist")
file(MAKE_DIRECTORY "${velmora_dist_out}")

# Man pages and the changelog go out compressed, without a time stamp (-n),
# as Debian ships them.
configure_file("${velmora_dist}/changelog.in" "${velmora_dist_out}/changelog" @ONLY)
set(velmora_gz_outputs)
foreach(src "${velmora_dist}/velmora.6" "${velmora_dist}/velmora-tool.1" "${velmora_dist_out}/changelog")
  get_filename_component(name "${src}" NAME)
  add_custom_command(
    OUTPUT "${velmora_dist_out}/${name}.gz"
    COMMAND gzip -9n -c "${src}" > "${velmora_dist_out}/${name}.gz"
    DEPENDS "${src}"
    COMMENT "Compressing ${name}")
  list(APPEND velmora_gz_outputs "${velmora_dist_out}/${name}.gz")
endforeach()
add_custom_target(dist_docs ALL DEPENDS ${velmora_gz_outputs})

# The icon: the emblem the logo scene shows, written upright by our own
# picture tool and shrunk by a box filter; black turns transparent.
add_library(velmora_icon STATIC "${CMAKE_SOURCE_DIR}/tools/icon/icon.cpp")
target_include_directories(velmora_icon PUBLIC "${CMAKE_SOURCE_DIR}/tools")
add_executable(velmora-icon "${CMAKE_SOURCE_DIR}/tools/icon/main.cpp")
target_link_libraries(velmora-icon PRIVATE velmora_icon PkgConfig::PNG)
set(VELMORA_ICON_SIZES 16 32 48 64 128 256)
if(VELMORA_CONTENT)
  set(velmora_emblem_png "${velmora_dist_out}/emblem.png")
  add_custom_command(
    OUTPUT "${velmora_emblem_png}"
    COMMAND velmora-tool picture convert "${VELMORA_DATA_DIR}/logo/alfa.tga" "${velmora_emblem_png}"
    DEPENDS velmora-tool "${VELMORA_DATA_DIR}/logo/alfa.tga"
    COMMENT "Converting the emblem for the icon"
    VERBATIM)
  set(velmora_icon_outputs)
  foreach(size ${VELMORA_ICON_SIZES})
    set(icon "${velmora_dist_out}/icons/${size}x${size}/velmora.png")
    add_custom_command(
      OUTPUT "${icon}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${velmora_dist_out}/icons/${size}x${size}"
      COMMAND velmora-icon "${velmora_emblem_png}" "${icon}" ${size}
      DEPENDS velmora-icon "${velmora_emblem_png}"
      VERBATIM)
    list(APPEND velmora_icon_outputs "${icon}")
  endforeach()
  add_custom_target(icons ALL DEPENDS ${velmora_icon_outputs})
  add_dependencies(icons content)
endif()

install(TARGETS velmora RUNTIME DESTINATION "${VELMORA_INSTALL_GAME_BINDIR}")
install(TARGETS velmora-tool RUNTIME DESTINATION bin)
if(VELMORA_CONTENT)
  install(FILES "${VELMORA_PAK}" DESTINATION "${VELMORA_INSTALL_GAME_DATADIR}")
  foreach(size ${VELMORA_ICON_SIZES})
    install(FILES "${velmora_dist_out}/icons/${size}x${size}/velmora.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps")
  endforeach()
endif()
install(FILES "${velmora_dist}/velmora.desktop" DESTINATION share/applications)
install(FILES "${velmora_dist_out}/velmora.6.gz" DESTINATION share/man/man6)
install(FILES "${velmora_dist_out}/velmora-tool.1.gz" DESTINATION share/man/man1)
install(FILES "${velmora_dist}/copyright" "${velmora_dist_out}/changelog.gz" DESTINATION share/doc/velmora)

# The Debian package (cpack -G DEB; scripts/package.sh makes the release one).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velmora")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velmora Party team")
set(CPACK_PACKAGE_CONTACT "Velmora Party team <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D invitation demo for the Velmora Party 2")
set(CPACK_PACKAGE_DESCRIPTION
    "A self-running demo of about five minutes: a generated tracker song and,\n"
    "in step with it, seven 3D scenes with picture overlays, fades and a\n"
    "countdown, drawn with OpenGL. It can also render itself to PNG frames, a\n"
    "WAV file and, with ffmpeg, a video.\n"
    "\n"
    "velmora-tool, the content author's program, reads and writes the demo's\n"
    "RAR 2.0 data archive, 3DS and E3D scenes and TGA and PCX pictures.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL opens libGL (windows on X11) and libEGL (capture's offscreen driver) at
# run time, so dpkg-shlibdeps cannot see them; they bring Mesa's drivers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The install tests (tests/install) need the icon code, the layout and the
# commands that install and package.
if(TARGET test_install)
  target_link_libraries(test_install PRIVATE velmora_icon)
  string(REPLACE ";" " " velmora_icon_sizes_text "${VELMORA_ICON_SIZES}")
  target_compile_definitions(test_install PRIVATE
    VELMORA_CMAKE_COMMAND="${CMAKE_COMMAND}"
    VELMORA_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
    VELMORA_GAME_BINDIR="${VELMORA_INSTALL_GAME_BINDIR}"
    VELMORA_GAME_DATADIR="${VELMORA_INSTALL_GAME_DATADIR}"
    VELMORA_ICON_SIZES="${velmora_icon_sizes_text}")
  add_dependencies(test_install dist_docs)
  if(TARGET icons)
    add_dependencies(test_install icons)
  endif()
endif()
