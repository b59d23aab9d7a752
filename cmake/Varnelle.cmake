# Helpers shared by every folder: one static library per source folder, one test program per test folder.

set(VARNELLE_QT_PCH
    <QString> <QStringList> <QVariant> <QVariantMap> <QByteArray> <QDateTime> <QDebug>
    <QObject> <QPointer> <QHash> <QList> <QMap> <QSet> <memory> <functional> <optional>
    <vector> <string> <mutex>)

set(VARNELLE_LIBRARIES "" CACHE INTERNAL "every layer library built so far")

# varnelle_layer(<name> <folder> [DEPS ...]): a static library made of every .cpp under <folder>,
# created only once the folder holds code.
function(varnelle_layer name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${folder}/*.cpp ${folder}/*.h ${folder}/*.ui ${folder}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(has_cpp FALSE)
    foreach(s IN LISTS sources)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        return()
    endif()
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
    set(VARNELLE_LIBRARIES ${VARNELLE_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()
