# Installing and packaging the program with its runtime: PREFIX/lib/NAME holds the program and
# libcvx (found beside it through its $ORIGIN run path), PREFIX/bin/NAME links to the program, and
# the menu entry and icon go to PREFIX/share. The packed application is inside libcvx.
# Two components: "app" (everything but the browser widget) and "browserwidget" (the widget's
# plug-in and engine, which alone need Qt WebEngine), each a package of its own.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME app)
string(TOLOWER "${CVX_APP_NAME}" cvx_package_name)
string(REPLACE "_" "-" cvx_package_name "${cvx_package_name}")
set(cvx_install_dir ${CMAKE_INSTALL_LIBDIR}/${CVX_APP_NAME})

install(TARGETS Corvanix cvx RUNTIME DESTINATION ${cvx_install_dir} LIBRARY DESTINATION ${cvx_install_dir})
# The modules libcvx loads on first use lie beside it.
install(TARGETS cvxspreadsheet cvxscript cvxwebsocket LIBRARY DESTINATION ${cvx_install_dir})
# Page plug-ins (and the engine library the IE plug-in loads) in the plug-in folder that qt.conf
# names, the automation host beside the program.
install(TARGETS qnestview LIBRARY DESTINATION ${cvx_install_dir}/plugins)
set(cvx_browser_widget OFF)
if(TARGET qiebridge)
    set(cvx_browser_widget ON)
    install(TARGETS qiebridge qiebridgeengine LIBRARY DESTINATION ${cvx_install_dir}/plugins COMPONENT browserwidget)
    # The engine finds its helper program, resources and locales through the paths qt.conf places
    # beside the program: links to the system's copies, as in the build tree.
    get_target_property(cvx_qmake Qt5::qmake IMPORTED_LOCATION)
    foreach(item LIBEXECS DATA TRANSLATIONS)
        execute_process(COMMAND ${cvx_qmake} -query QT_INSTALL_${item} OUTPUT_VARIABLE qt_${item}
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
    endforeach()
    foreach(link "libexec=${qt_LIBEXECS}" "qt/resources=${qt_DATA}/resources"
            "qt/translations/qtwebengine_locales=${qt_TRANSLATIONS}/qtwebengine_locales")
        string(REPLACE "=" ";" link "${link}")
        list(GET link 0 name)
        list(GET link 1 target)
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${cvx_install_dir}/${name}\")
            get_filename_component(parent \"\${link}\" DIRECTORY)
            file(MAKE_DIRECTORY \"\${parent}\")
            execute_process(COMMAND \"${CMAKE_COMMAND}\" -E create_symlink \"${target}\" \"\${link}\")
        " COMPONENT browserwidget)
    endforeach()
endif()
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

# cpack builds only what is installed; the caller builds cvx-installed first (scripts/package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(cvx_installed Corvanix cvx cvxspreadsheet cvxscript cvxwebsocket qnestview)
foreach(target qiebridge qiebridgeengine cvx-automation-host)
    if(TARGET ${target})
        list(APPEND cvx_installed ${target})
    endif()
endforeach()
add_custom_target(cvx-installed DEPENDS ${cvx_installed})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${cvx_package_name})
set(CPACK_PACKAGE_VERSION ${CVX_APP_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CVX_APP_SUMMARY}")
set(CPACK_PACKAGE_CONTACT "${CVX_APP_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app)
set(CPACK_DEBIAN_APP_PACKAGE_NAME ${cvx_package_name})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Debian packages of the libraries the program links (dpkg-shlibdeps), plus the font the
# built-in dialog texts need and libcurl, which the runtime loads on first use (dpkg-shlibdeps
# does not see a library opened at run time).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcvx is private to the program, beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-wqy-microhei, libcurl4 (>= 7.68)")
if(cvx_browser_widget)
    list(APPEND CPACK_COMPONENTS_ALL browserwidget)
    set(CPACK_DEBIAN_BROWSERWIDGET_PACKAGE_NAME ${cvx_package_name}-browser-widget)
    set(CPACK_DEBIAN_BROWSERWIDGET_PACKAGE_DEPENDS "${cvx_package_name} (= ${CVX_APP_VERSION})")
    set(CPACK_COMPONENT_BROWSERWIDGET_DESCRIPTION "${CVX_APP_SUMMARY} (browser widget)")
    # An application that embeds the widget needs it; others only offer it, so that installing
    # them does not pull in Qt WebEngine.
    if(CVX_APP_BROWSER_WIDGET)
        string(APPEND CPACK_DEBIAN_APP_PACKAGE_DEPENDS ", ${cvx_package_name}-browser-widget (= ${CVX_APP_VERSION})")
    else()
        set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "${cvx_package_name}-browser-widget")
    endif()
endif()
set(CPACK_COMPONENT_APP_DESCRIPTION "${CVX_APP_SUMMARY}")
set(CPACK_STRIP_FILES ON)
include(CPack)
