# Helpers shared by every folder: one static library per source folder, one test program per test folder.

set(VARNELLE_QT_PCH
    <QString> <QStringList> <QVariant> <QVariantMap> <QByteArray> <QDateTime> <QDebug>
    <QObject> <QPointer> <QHash> <QList> <QMap> <QSet> <memory> <functional> <optional>
    <vector> <string> <mutex>)

# Compiling batches of files as one unit makes a clean build much cheaper; turn it off to rebuild one
# changed file alone while working on a library.
option(VARNELLE_UNITY "compile each library and test program in batches of files" ON)

set(VARNELLE_LIBRARIES "" CACHE INTERNAL "every layer library built so far")

# varnelle_layers(<table>): every layer of the table (cmake/layers.txt), lowest first, each linked to the
# layers it names there. A layer's files are those below its code that no line naming a longer part of
# their path takes. The target of a library is varnelle_<layer> ("actions/classic" ->
# varnelle_actions_classic), that of a program or a module the layer's name; the caller links the libraries
# from outside.
function(varnelle_layers table)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} lines)
    set(layers "")
    set(all_code "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*(#|$)")
            continue()
        endif()
        if(NOT line MATCHES "^([^ \t]+)[ \t]+(plain|library|module|program)[ \t]+([^>]*[^ \t>])[ \t]*->(.*)$")
            message(FATAL_ERROR
                "${table}: want \"<layer> plain|library|module|program <code>... -> <layer>...\", not: ${line}")
        endif()
        set(layer ${CMAKE_MATCH_1})
        set(kind_${layer} ${CMAKE_MATCH_2})
        separate_arguments(code_${layer} UNIX_COMMAND "${CMAKE_MATCH_3}")
        separate_arguments(links_${layer} UNIX_COMMAND "${CMAKE_MATCH_4}")
        if(kind_${layer} MATCHES "^(program|module)$")
            set(target_${layer} ${layer})
        else()
            string(REPLACE "/" "_" target_${layer} "varnelle_${layer}")
        endif()
        list(APPEND layers ${layer})
        list(APPEND all_code ${code_${layer}})
    endforeach()
    foreach(layer IN LISTS layers)
        set(target ${target_${layer}})
        set(deps "")
        foreach(link IN LISTS links_${layer})
            if(NOT TARGET "${target_${link}}")
                message(FATAL_ERROR "${table}: ${layer} links ${link}, which no line above it builds")
            endif()
            list(APPEND deps ${target_${link}})
        endforeach()
        # The layer's files: below its code, less what a longer code of another line names.
        set(sources "")
        foreach(code IN LISTS code_${layer})
            set(deeper "")
            foreach(other IN LISTS all_code)
                string(FIND "${other}" "${code}/" at)
                if(at EQUAL 0)
                    list(APPEND deeper ${other})
                endif()
            endforeach()
            if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${code})
                file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
                    ${PROJECT_SOURCE_DIR}/src/${code}/*.cpp ${PROJECT_SOURCE_DIR}/src/${code}/*.h
                    ${PROJECT_SOURCE_DIR}/src/${code}/*.ui ${PROJECT_SOURCE_DIR}/src/${code}/*.qrc)
            elseif(EXISTS ${PROJECT_SOURCE_DIR}/src/${code})
                set(found ${code})
            else()
                set(found "") # generated (platform/BuildSettings.h)
            endif()
            foreach(file IN LISTS found)
                set(taken FALSE)
                foreach(other IN LISTS deeper)
                    string(FIND "${file}" "${other}/" at)
                    if(file STREQUAL other OR at EQUAL 0)
                        set(taken TRUE)
                    endif()
                endforeach()
                if(NOT taken)
                    list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${file})
                endif()
            endforeach()
        endforeach()
        if(kind_${layer} STREQUAL "program")
            add_executable(${target} ${sources})
            target_link_libraries(${target} PRIVATE ${deps})
            # Side by side, where each program finds the others it starts.
            set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/app)
        elseif(kind_${layer} STREQUAL "module")
            # Opened by the layers it names, which are built after it: a program of the build tree finds it
            # in the tree's module folder.
            add_library(${target} MODULE ${sources})
            target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
            set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${VARNELLE_MODULE_BUILD_DIR})
            foreach(dep IN LISTS deps)
                add_dependencies(${dep} ${target})
            endforeach()
            install(TARGETS ${target} LIBRARY DESTINATION lib/varnelle)
        else()
            varnelle_layer(${target} ${kind_${layer}} "${code_${layer}}" SOURCES ${sources} DEPS ${deps})
        endif()
    endforeach()
endfunction()

# varnelle_layer(<target> plain|library <code> SOURCES ... DEPS ...): a static library, created only once it
# holds code. A plain one gets no Qt include path and no Qt precompiled header: a Qt header included by
# mistake does not compile. Tests and fuzz targets of a folder link the library whose code is the longest
# prefix of their folder.
function(varnelle_layer name kind code)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    set(has_cpp FALSE)
    foreach(s IN LISTS ARG_SOURCES)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        return()
    endif()
    foreach(folder IN LISTS code)
        set_property(GLOBAL APPEND PROPERTY VARNELLE_LAYER_FOLDERS "${folder}=${name}")
    endforeach()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # One compiler run per batch of a folder's files instead of one per file: the headers are parsed once.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${VARNELLE_UNITY} UNITY_BUILD_BATCH_SIZE 16)
    if(kind STREQUAL "plain")
        target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/src/generated)
    else()
        target_precompile_headers(${name} PRIVATE ${VARNELLE_QT_PCH})
        set(VARNELLE_LIBRARIES ${VARNELLE_LIBRARIES} ${name} CACHE INTERNAL "")
    endif()
endfunction()

# varnelle_layer_for(<out> <folder>): the library that holds the code of a folder below src/ ("shell/menus",
# "metadata/readers"): the one whose folder is the longest prefix; empty when none does.
function(varnelle_layer_for out folder)
    get_property(entries GLOBAL PROPERTY VARNELLE_LAYER_FOLDERS)
    set(best "")
    set(best_length -1)
    foreach(entry IN LISTS entries)
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 prefix)
        list(GET pair 1 target)
        string(LENGTH "${prefix}" length)
        if((folder STREQUAL prefix OR folder MATCHES "^${prefix}/") AND length GREATER best_length)
            set(best ${target})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()
