# One INTERFACE target carries the project's strictness; every target links it.
add_library(workloom_common INTERFACE)
target_compile_definitions(workloom_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
)
target_compile_options(workloom_common INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow
)
# GCC 12 reports false overflows inside Qt's QStringBuilder when it inlines long literals.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(workloom_common INTERFACE -Wno-stringop-overflow -Wno-restrict)
endif()
if(WORKLOOM_WERROR)
    target_compile_options(workloom_common INTERFACE -Werror)
endif()
if(WORKLOOM_SANITIZE)
    target_compile_options(workloom_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(workloom_common INTERFACE -fsanitize=address,undefined)
endif()

# workloom_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One QtTest executable per unit, registered with CTest under its own name.
function(workloom_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE workloom_common Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        WORKLOOM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
