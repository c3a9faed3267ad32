# What keeps the build cheap: a compiler cache, a fast linker and line tables only. Each is used
# when present and the build stays correct without it.

# ccache, with the settings that let a clone in another folder hit the same cache (paths below
# the source tree are rewritten relative to it) and that keep precompiled headers cacheable.
find_program(WORKLOOM_CCACHE ccache)
find_program(WORKLOOM_ENV env)
if(WORKLOOM_CCACHE AND WORKLOOM_ENV AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${WORKLOOM_ENV}
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${WORKLOOM_CCACHE})
    # __FILE__ (in QCOMPARE, Q_ASSERT and the debug build's log context) would otherwise hold
    # the clone's own folder and make every such unit miss the cache in another clone. The
    # line tables name files below the source folder too, so a report read from an object that
    # another clone compiled points at this clone's files.
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

# mold, else lld.
find_program(WORKLOOM_MOLD mold)
find_program(WORKLOOM_LLD ld.lld)
if(WORKLOOM_MOLD)
    add_link_options(-fuse-ld=mold)
elseif(WORKLOOM_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Line tables are enough for backtraces and sanitizer reports, and cost a fraction of full
# debug information to compile and link. The sanitizer tree runs at -O1: fast enough to test,
# still precise in its reports.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
if(WORKLOOM_SANITIZE)
    set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g1")
endif()

# Libraries, programs and tests compile in batches of sources: one translation unit parses the
# Qt headers once for several files. Test files in one folder share a unit, so the helpers each
# keeps in an anonymous namespace need names of their own.
if(WORKLOOM_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# AUTOMOC puts the compiler's own include folders on moc's path, and moc then reads the whole
# standard library behind every Qt header, which is over half of each run. Nothing there
# declares a Q_OBJECT, so a small wrapper leaves those folders off; moc's output is unchanged.
get_target_property(WORKLOOM_MOC Qt6::moc LOCATION)
if(WORKLOOM_MOC AND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    set(skipped ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(TRANSFORM skipped REPLACE "(.+)" "\"-I\\1\"")
    list(JOIN skipped "|" skipped)
    set(WORKLOOM_MOC_WRAPPER ${CMAKE_BINARY_DIR}/moc-project-headers)
    file(CONFIGURE OUTPUT ${WORKLOOM_MOC_WRAPPER} @ONLY CONTENT [[#!/bin/sh
# Generated: runs moc without the compiler's own include folders.
n=$#
while [ "$n" -gt 0 ]; do
    arg=$1
    shift
    n=$((n - 1))
    case $arg in
        @skipped@) ;;
        *) set -- "$@" "$arg" ;;
    esac
done
exec "@WORKLOOM_MOC@" "$@"
]])
    file(CHMOD ${WORKLOOM_MOC_WRAPPER} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# Gives every AUTOMOC target below dir the wrapper above; called once all targets exist.
function(workloom_use_moc_wrapper dir)
    if(NOT WORKLOOM_MOC_WRAPPER)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${WORKLOOM_MOC_WRAPPER})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        workloom_use_moc_wrapper(${subdir})
    endforeach()
endfunction()
