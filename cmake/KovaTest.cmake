# kova_add_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One Qt Test program per area, run by CTest offscreen. Every test is labelled with
# its kind and area from its folder (tests/unit/app: "unit" and "app"), so that
# `scripts/test.sh -L unit` or `-L printing` runs a part; LABELS adds more.
function(kova_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kova_warnings Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        KOVA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        KOVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KOVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai"
        TIMEOUT ${ARG_TIMEOUT})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" ";" labels "${rel}")
    list(APPEND labels ${ARG_LABELS})
    list(REMOVE_DUPLICATES labels)
    list(FILTER labels EXCLUDE REGEX "^(\\.\\.|)$")
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
endfunction()
