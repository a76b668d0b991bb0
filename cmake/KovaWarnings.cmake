# One INTERFACE target that every target of ours links: warnings and strict Qt defines.
add_library(kova_warnings INTERFACE)
target_compile_options(kova_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(KOVA_WERROR)
    target_compile_options(kova_warnings INTERFACE -Werror)
endif()
target_compile_definitions(kova_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_USE_QSTRINGBUILDER
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

# A core library of the engine: QtCore/QtNetwork/QtGui only, never Widgets.
# kova_core_library(name SOURCES ... LIBS ...)
# Two guards keep it so: its sources see headers in cmake/coreguard/ that stop the
# compile as soon as a widget, print-support or multimedia header is included
# (even as <QtWidgets/QWidget>, which the Qt include root would otherwise find),
# and kova_check_core_layering() fails the configure step when one links them.
set(KOVA_CORE_LIBS "" CACHE INTERNAL "")
function(kova_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/coreguard)
    target_link_libraries(${name} PUBLIC kova_warnings Qt6::Core ${ARG_LIBS})
    set(KOVA_CORE_LIBS ${KOVA_CORE_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# Follows the libraries a target links, through our own targets, and fails on
# the first widget, print-support or multimedia library met on the way.
function(_kova_check_links root target seen)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${target} ${prop})
        if(NOT libs)
            continue()
        endif()
        foreach(l ${libs})
            if(l MATCHES "Widgets|PrintSupport|Multimedia")
                if(target STREQUAL root)
                    message(FATAL_ERROR "core library ${root} links ${l}: the engine must not depend on widgets")
                else()
                    message(FATAL_ERROR "core library ${root} links ${l} through ${target}: "
                                        "the engine must not depend on widgets")
                endif()
            endif()
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            if(TARGET ${l} AND NOT l IN_LIST seen)
                get_target_property(imported ${l} IMPORTED)
                if(NOT imported)
                    list(APPEND seen ${l})
                    _kova_check_links(${root} ${l} "${seen}")
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()

function(kova_check_core_layering)
    foreach(lib ${KOVA_CORE_LIBS})
        _kova_check_links(${lib} ${lib} "${lib}")
    endforeach()
endfunction()
