# One INTERFACE target carries the project's strictness; every target links it.
add_library(workloom_common INTERFACE)
target_compile_definitions(workloom_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
)
target_compile_options(workloom_common INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow -Winvalid-pch
)
# GCC 12 reports false overflows inside Qt's QStringBuilder when it inlines long literals.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(workloom_common INTERFACE -Wno-stringop-overflow -Wno-restrict)
endif()
# In a batch a source is no longer the main file, so GCC reports its coroutine frames that hold
# file-local types, which is harmless for a file's own coroutines.
if(WORKLOOM_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(workloom_common INTERFACE -Wno-subobject-linkage)
endif()
if(WORKLOOM_WERROR)
    target_compile_options(workloom_common INTERFACE -Werror)
endif()
if(WORKLOOM_SANITIZE)
    target_compile_options(workloom_common INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(workloom_common INTERFACE -fsanitize=address,undefined)
endif()

# Precompiled headers: most of a translation unit's cost is parsing Qt and QCoro, so each
# library compiles the headers its files share once. Sets: CORE (always), NETWORK, QCORO,
# WIDGETS, TEST. A set is only given to a target that links the library it names.
set(WORKLOOM_PCH_CORE
    <algorithm> <array> <cmath> <functional> <limits> <memory> <optional> <utility> <variant>
    <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QLocale> <QObject>
    <QPointer> <QRegularExpression> <QSet> <QStandardPaths> <QString> <QStringList>
    <QTimeZone> <QTimer> <QUrl> <QUuid>)
set(WORKLOOM_PCH_NETWORK <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest> <QUrlQuery>)
set(WORKLOOM_PCH_QCORO <QCoroTask>)
set(WORKLOOM_PCH_WIDGETS
    <QAbstractButton> <QApplication> <QColor> <QFontMetricsF> <QHBoxLayout> <QLabel>
    <QLineEdit> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)
set(WORKLOOM_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

function(workloom_use_pch target)
    # A batch of sources already parses its headers once; a precompiled header on top of
    # that costs more than it saves (measured on the stores).
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT WORKLOOM_PCH OR unity)
        return()
    endif()
    set(headers ${WORKLOOM_PCH_CORE})
    foreach(set ${ARGN})
        list(APPEND headers ${WORKLOOM_PCH_${set}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# workloom_add_tests(<executable> TESTS <tst_*.cpp...> [SOURCES <helpers...>] LIBS <targets...>
#                    [WIDGETS] [PCH <header sets...>])
# The test files of one folder share an executable, so the folder compiles its test main and
# links once; each file is still its own CTest entry, named after the file and run in a process
# of its own (`ctest -R tst_taskstore`). WIDGETS gives the executable a QApplication runner.
function(workloom_add_tests exe)
    cmake_parse_arguments(ARG "WIDGETS" "" "TESTS;SOURCES;LIBS;PCH" ${ARGN})
    add_executable(${exe} ${ARG_TESTS} ${ARG_SOURCES})
    if(ARG_WIDGETS)
        set(runner workloom_test_main_widgets)
    else()
        set(runner workloom_test_main)
    endif()
    target_link_libraries(${exe} PRIVATE workloom_common Qt6::Test ${runner} ${ARG_LIBS})
    if(ARG_WIDGETS)
        workloom_use_pch(${exe} TEST WIDGETS ${ARG_PCH})
    else()
        workloom_use_pch(${exe} TEST ${ARG_PCH})
    endif()
    # Each test gets its own bus and keyring where the desktop has the tools, so a bare
    # `ctest` needs nothing from the shell it runs in; the test main gives the rest.
    find_program(WORKLOOM_DBUS_RUN_SESSION dbus-run-session)
    find_program(WORKLOOM_GNOME_KEYRING gnome-keyring-daemon)
    set(launcher)
    if(WORKLOOM_DBUS_RUN_SESSION AND WORKLOOM_GNOME_KEYRING)
        set(launcher sh ${PROJECT_SOURCE_DIR}/tests/support/run-with-keyring.sh)
    endif()
    foreach(source ${ARG_TESTS})
        get_filename_component(name ${source} NAME_WE)
        add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${exe}> ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endforeach()
endfunction()

# workloom_export_folder(<target>)
# Headers are included by their folder ("tasks/TasksModel.h", "models/Task.h"). Each library
# exports a folder of its own in the build tree that holds one link, named as its source folder,
# to that folder, so a library sees only the folders of the libraries it links: including a
# folder it does not link fails to compile. Two source folders may not export one name: an
# include would no longer say which of them it reads.
function(workloom_export_folder target)
    get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    get_property(owner GLOBAL PROPERTY WORKLOOM_EXPORTED_FOLDER_${name})
    if(owner AND NOT owner STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        file(RELATIVE_PATH first ${PROJECT_SOURCE_DIR} ${owner})
        file(RELATIVE_PATH second ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        message(FATAL_ERROR "${target} (${second}) exports the include folder \"${name}/\", "
            "which ${first} already exports. Rename one of the folders.")
    endif()
    set_property(GLOBAL PROPERTY WORKLOOM_EXPORTED_FOLDER_${name} ${CMAKE_CURRENT_SOURCE_DIR})
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    if(NOT IS_SYMLINK ${root}/${name})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    endif()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# workloom_check_floors(<folder>...)
# The screen folders, lowest floor first: a library of one folder may link only libraries of
# the folders before it. Fails the configure step on a link that reaches up.
function(workloom_check_floors)
    set(index 0)
    foreach(floor ${ARGN})
        get_property(targets DIRECTORY ${floor} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            set(floor_of_${target} ${index})
            set(folder_of_${target} ${floor})
        endforeach()
        math(EXPR index "${index} + 1")
    endforeach()
    foreach(floor ${ARGN})
        get_property(targets DIRECTORY ${floor} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(links ${target} LINK_LIBRARIES)
            if(NOT links)
                continue()
            endif()
            foreach(link ${links})
                if(DEFINED floor_of_${link} AND floor_of_${link} GREATER floor_of_${target})
                    message(FATAL_ERROR "${target} (mac/${floor}) links ${link} "
                        "(mac/${folder_of_${link}}), a floor above it. Move the shared part "
                        "down, or go through the router.")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# workloom_add_section(<name> SOURCES <files...> LIBS <targets...>
#                      [TESTS <tst_*.cpp...>] [TEST_SOURCES <helpers...>] [TEST_LIBS <targets...>]
#                      [PCH <header sets...>])
# One screen folder, mac/<name>: the library mac_<name>, whose headers the other folders include
# by path ("<folder>/File.h"), and, with TESTS (files in tests/mac/<name>), the test executable
# tst_mac_<name> with each file its own CTest entry. LIBS names only the core libraries and
# the sections below this one: the linker keeps the tree of sections honest.
function(workloom_add_section name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;TESTS;TEST_SOURCES;TEST_LIBS;PCH" ${ARGN})
    add_library(mac_${name} STATIC ${ARG_SOURCES})
    workloom_export_folder(mac_${name})
    target_link_libraries(mac_${name} PUBLIC workloom_common mac_ui mac_router ${ARG_LIBS})
    workloom_use_pch(mac_${name} WIDGETS ${ARG_PCH})
    if(ARG_TESTS AND WORKLOOM_TESTS)
        set(dir ${PROJECT_SOURCE_DIR}/tests/mac/${name})
        list(TRANSFORM ARG_TESTS PREPEND ${dir}/)
        list(TRANSFORM ARG_TEST_SOURCES PREPEND ${dir}/)
        workloom_add_tests(tst_mac_${name} WIDGETS
            TESTS ${ARG_TESTS}
            SOURCES ${ARG_TEST_SOURCES}
            LIBS mac_${name} mac_test_support ${ARG_TEST_LIBS}
            PCH TEST ${ARG_PCH})
        target_include_directories(tst_mac_${name} PRIVATE ${dir})
    endif()
endfunction()
