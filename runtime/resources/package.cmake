# The compiled-in resource of libcvx: qt.conf and the application package, packed by cvx-pack.
# The built-in demo opens a page or URL given on the command line in its own window; start-up then
# loads such a page at once instead of the demo. Other applications read their arguments themselves.
get_filename_component(package_source "${CVX_PACKAGE_SOURCE}" ABSOLUTE)
if(package_source STREQUAL "${CMAKE_SOURCE_DIR}/apps/demo")
    set(argument_page_first 1)
else()
    set(argument_page_first 0)
endif()
set_property(SOURCE core/qxcoreapplicationprivate.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS CVX_START_WITH_ARGUMENT_PAGE=${argument_page_first})
file(GLOB_RECURSE package_inputs CONFIGURE_DEPENDS ${CVX_PACKAGE_SOURCE}/*)
set(package ${CMAKE_CURRENT_BINARY_DIR}/resources/icudt.dat)
add_custom_command(OUTPUT ${package}
    COMMAND cvx-pack --exclude CMakeLists.txt ${CVX_PACKAGE_SOURCE} ${package}
    DEPENDS cvx-pack ${package_inputs}
    COMMENT "Packing the application package")

set(qrc ${CMAKE_CURRENT_BINARY_DIR}/resources/runtime.qrc)
# The application's icon (CVX_APP_ICON), when one is given: the windows' icon.
set(icon_entry "")
if(CVX_APP_ICON)
    set(icon_entry "<file alias=\"cvx/icon.png\">${CVX_APP_ICON}</file>\n")
endif()
file(WRITE ${qrc}.new "<RCC><qresource prefix=\"/\">
<file alias=\"qt/etc/qt.conf\">${CMAKE_CURRENT_SOURCE_DIR}/resources/qt.conf</file>
<file alias=\"res/icudt.dat\">${package}</file>
${icon_entry}</qresource></RCC>
")
configure_file(${qrc}.new ${qrc} COPYONLY)
set(qrc_source ${CMAKE_CURRENT_BINARY_DIR}/resources/qrc_runtime.cpp)
add_custom_command(OUTPUT ${qrc_source}
    COMMAND Qt5::rcc -name cvxruntime -no-compress ${qrc} -o ${qrc_source}
    DEPENDS ${qrc} ${package} ${CMAKE_CURRENT_SOURCE_DIR}/resources/qt.conf ${CVX_APP_ICON})
set_source_files_properties(${qrc_source} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTORCC ON GENERATED ON)
target_sources(cvxobjects PRIVATE ${qrc_source})
