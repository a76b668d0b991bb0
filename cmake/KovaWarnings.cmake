# One INTERFACE target that every target of ours links: warnings and strict Qt defines.
add_library(kova_warnings INTERFACE)
target_compile_options(kova_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# Stricter checks: every cast says which kind it is, a virtual function is never
# hidden by an overload, a class with virtual functions has a virtual destructor,
# and bytes never become text without naming their encoding.
target_compile_options(kova_warnings INTERFACE -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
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
    QT_NO_CAST_FROM_BYTEARRAY
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

# Every library of ours is declared by one of the two functions below, which record
# it for the layering check at the end of the configure step.
set(KOVA_LIBS "" CACHE INTERNAL "")
set(KOVA_CORE_LIBS "" CACHE INTERNAL "")

# A library above the engine (the printer backend, the window, the program's life
# cycle): it may link Widgets. kova_library(name SOURCES ... LIBS ...)
function(kova_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC kova_warnings Qt6::Core ${ARG_LIBS})
    set(KOVA_LIBS ${KOVA_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# A core library of the engine: QtCore/QtNetwork/QtGui only, never Widgets.
# kova_core_library(name SOURCES ... LIBS ...)
# Two guards keep it so: its sources see headers in cmake/coreguard/ that stop the
# compile as soon as a widget, print-support or multimedia header is included
# (even as <QtWidgets/QWidget>, which the Qt include root would otherwise find),
# and kova_check_layering() fails the configure step when one links them.
function(kova_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    kova_library(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
    target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/coreguard)
    set(KOVA_CORE_LIBS ${KOVA_CORE_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# What a target links directly, any library (LINK_ONLY wrappers taken off).
function(_kova_direct_links target out)
    set(all "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${target} ${prop})
        if(NOT libs)
            continue()
        endif()
        foreach(l ${libs})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            list(APPEND all ${l})
        endforeach()
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# The libraries of ours that a target links, directly or through others (not itself).
function(_kova_link_closure target out)
    set(todo ${target})
    set(seen "")
    while(todo)
        list(POP_FRONT todo t)
        _kova_direct_links(${t} libs)
        foreach(l ${libs})
            if(l IN_LIST KOVA_LIBS AND NOT l IN_LIST seen)
                list(APPEND seen ${l})
                list(APPEND todo ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Follows the libraries a core library links, through our own targets, and fails on
# the first widget, print-support or multimedia library met on the way.
function(_kova_check_links root)
    _kova_link_closure(${root} closure)
    foreach(t ${root} ${closure})
        _kova_direct_links(${t} libs)
        foreach(l ${libs})
            if(NOT l MATCHES "Widgets|PrintSupport|Multimedia")
                continue()
            elseif(t STREQUAL root)
                message(FATAL_ERROR "core library ${root} links ${l}: the engine must not depend on widgets")
            else()
                message(FATAL_ERROR "core library ${root} links ${l} through ${t}: "
                                    "the engine must not depend on widgets")
            endif()
        endforeach()
    endforeach()
endfunction()

# Every header of ours belongs to the library whose sources are in its folder (the
# deepest such folder: src/printing/cups/ is kova_printing_cups, not kova_printing).
# A source may include a header of its own library or of a library it links;
# anything else is an include of a higher (or unrelated) layer, and fails the
# configure step.
function(_kova_check_includes)
    foreach(lib ${KOVA_LIBS})
        get_target_property(dir ${lib} SOURCE_DIR)
        get_target_property(sources ${lib} SOURCES)
        foreach(src ${sources})
            if(NOT IS_ABSOLUTE ${src})
                set(src ${dir}/${src})
            endif()
            get_filename_component(sdir ${src} DIRECTORY)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${sdir})
            set(owner_${rel} ${lib})
        endforeach()
    endforeach()
    foreach(lib ${KOVA_LIBS})
        _kova_link_closure(${lib} allowed)
        list(APPEND allowed ${lib})
        get_target_property(dir ${lib} SOURCE_DIR)
        get_target_property(sources ${lib} SOURCES)
        foreach(src ${sources})
            if(NOT IS_ABSOLUTE ${src})
                set(src ${dir}/${src})
            endif()
            file(STRINGS ${src} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
            foreach(line ${includes})
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
                get_filename_component(hdir ${header} DIRECTORY)
                # The deepest library folder that holds the header.
                set(owner "")
                while(hdir)
                    if(DEFINED owner_${hdir})
                        set(owner ${owner_${hdir}})
                        break()
                    endif()
                    get_filename_component(hdir ${hdir} DIRECTORY)
                endwhile()
                if(owner AND NOT owner IN_LIST allowed)
                    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${src})
                    message(FATAL_ERROR "${where} (library ${lib}) includes \"${header}\" of ${owner}, "
                                        "a library that ${lib} does not link: a header of a higher layer")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

function(kova_check_layering)
    foreach(lib ${KOVA_CORE_LIBS})
        _kova_check_links(${lib})
    endforeach()
    _kova_check_includes()
endfunction()
