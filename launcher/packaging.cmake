# Installing and packaging the program with its runtime: PREFIX/lib/NAME holds the program and
# libcvx (found beside it through its $ORIGIN run path), PREFIX/bin/NAME links to the program, and
# the menu entry and icon go to PREFIX/share. The packed application is inside libcvx.
include(GNUInstallDirs)
string(TOLOWER "${CVX_APP_NAME}" cvx_package_name)
string(REPLACE "_" "-" cvx_package_name "${cvx_package_name}")
set(cvx_install_dir ${CMAKE_INSTALL_LIBDIR}/${CVX_APP_NAME})

install(TARGETS Corvanix cvx RUNTIME DESTINATION ${cvx_install_dir} LIBRARY DESTINATION ${cvx_install_dir})
# Page plug-ins (and the engine library the IE plug-in loads) in the plug-in folder that qt.conf
# names, the automation host beside the program.
foreach(plugin qnestview qiebridge qiebridgeengine)
    if(TARGET ${plugin})
        install(TARGETS ${plugin} LIBRARY DESTINATION ${cvx_install_dir}/plugins)
    endif()
endforeach()
if(TARGET cvx-automation-host)
    install(TARGETS cvx-automation-host RUNTIME DESTINATION ${cvx_install_dir})
endif()
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(RELATIVE_PATH target \"\${bin}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${cvx_install_dir}/${CVX_APP_NAME}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -E create_symlink \"\${target}\" \"\${bin}/${CVX_APP_NAME}\")
    message(STATUS \"Installing: \${bin}/${CVX_APP_NAME} -> \${target}\")
")
if(CVX_APP_ICON)
    install(FILES ${CVX_APP_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME ${CVX_APP_NAME}.png)
endif()
if(CVX_APP_DESKTOP)
    set(cvx_desktop_icon "")
    if(CVX_APP_ICON)
        set(cvx_desktop_icon "Icon=${CVX_APP_NAME}\n")
    endif()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${CVX_APP_NAME}.desktop CONTENT "[Desktop Entry]
Type=Application
Name=${CVX_APP_NAME}
Comment=${CVX_APP_SUMMARY}
Exec=${CVX_APP_NAME}
${cvx_desktop_icon}StartupWMClass=${CVX_APP_NAME}
Categories=Utility;
")
    install(FILES ${CMAKE_BINARY_DIR}/${CVX_APP_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# cpack builds only what is installed; the caller builds the program first (scripts/package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${cvx_package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CVX_APP_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${CVX_APP_NAME} maintainers <root@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Debian packages of the libraries the program links (dpkg-shlibdeps), plus the font the
# built-in dialog texts need and libcurl, which the runtime loads on first use (not linked).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcvx is private to the program, beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libcurl4 (>= 7.68)")
set(CPACK_STRIP_FILES ON)
include(CPack)
