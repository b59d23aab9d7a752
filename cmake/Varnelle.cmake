# Helpers shared by every folder: one static library per source folder, one test program per test folder.

set(VARNELLE_QT_PCH
    <QString> <QStringList> <QVariant> <QVariantMap> <QByteArray> <QDateTime> <QDebug>
    <QObject> <QPointer> <QHash> <QList> <QMap> <QSet> <memory> <functional> <optional>
    <vector> <string> <mutex>)

# Compiling batches of files as one unit makes a clean build much cheaper; turn it off to rebuild one
# changed file alone while working on a library.
option(VARNELLE_UNITY "compile each library and test program in batches of files" ON)

set(VARNELLE_LIBRARIES "" CACHE INTERNAL "every layer library built so far")

# varnelle_layer(<name> <folder>... [EXCLUDE <subfolder>...] [DEPS ...]): a static library made of every
# .cpp under the folders (less the excluded subfolders of the first), created only once they hold code.
# Tests and fuzz targets of a folder link the library whose folder is the longest prefix of theirs.
function(varnelle_layer name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    set(folders ${ARG_UNPARSED_ARGUMENTS})
    list(GET folders 0 first)
    set(sources "")
    foreach(folder IN LISTS folders)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${folder}/*.cpp ${folder}/*.h ${folder}/*.ui ${folder}/*.qrc)
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    foreach(sub IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${first}/${sub}/")
    endforeach()
    set(has_cpp FALSE)
    foreach(s IN LISTS sources)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        return()
    endif()
    foreach(folder IN LISTS folders)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${folder})
        set_property(GLOBAL APPEND PROPERTY VARNELLE_LAYER_FOLDERS "${rel}=${name}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(deps "")
    foreach(d IN LISTS ARG_DEPS)
        if(TARGET ${d} OR NOT d MATCHES "^varnelle_")
            list(APPEND deps ${d})
        endif()
    endforeach()
    target_link_libraries(${name} PUBLIC ${deps})
    target_precompile_headers(${name} PRIVATE ${VARNELLE_QT_PCH})
    # One compiler run per batch of a folder's files instead of one per file: the headers are parsed once.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${VARNELLE_UNITY} UNITY_BUILD_BATCH_SIZE 16)
    set(VARNELLE_LIBRARIES ${VARNELLE_LIBRARIES} ${name} CACHE INTERNAL "")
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
