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
set(KOVA_CORE_LIBS "" CACHE INTERNAL "")
function(kova_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC kova_warnings Qt6::Core ${ARG_LIBS})
    set(KOVA_CORE_LIBS ${KOVA_CORE_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# Fails the configure step when a core library reaches Qt Widgets (directly or through PrintSupport).
function(kova_check_core_layering)
    foreach(lib ${KOVA_CORE_LIBS})
        get_target_property(libs ${lib} LINK_LIBRARIES)
        foreach(l ${libs})
            if(l MATCHES "Widgets|PrintSupport|Multimedia|kova_ui|kova_printing_cups")
                message(FATAL_ERROR "core library ${lib} links ${l}: the engine must not depend on widgets")
            endif()
        endforeach()
    endforeach()
endfunction()
