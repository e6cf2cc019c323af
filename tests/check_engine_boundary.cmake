# Checks that the media engine stays below the GUI:
# - the engine library links neither Qt Widgets nor Qt Gui (nor Svg), and its object code calls
#   nothing of QWidget, QApplication or QGuiApplication;
# - no file under app/engine includes a Qt header that is not Qt Core's, Network's or D-Bus's, nor
#   anything of the GUI side (app/pages, app/widgets, app/main_window, app/styles, app/startup,
#   app/log_file);
# - no page or widget includes app/main_window.h: the shell sits on top of them, not below.
#
# Run as: cmake -DFACTS=<generated facts file> -DSOURCE_DIR=<repository> -P check_engine_boundary.cmake
# The facts file (written at configure time) sets ENGINE_LINK_LIBRARIES, ENGINE_LIBRARY, NM and
# ENGINE_QT_INCLUDES (the include folders of Qt Core, Network and D-Bus).

include(${FACTS})
set(failures "")

foreach(library IN LISTS ENGINE_LINK_LIBRARIES)
    if(library MATCHES "Widgets|Gui|Svg|reelsmith_core")
        string(APPEND failures "the engine links ${library}\n")
    endif()
endforeach()

if(NM AND EXISTS "${ENGINE_LIBRARY}")
    execute_process(COMMAND ${NM} -C "${ENGINE_LIBRARY}" OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE nm_result ERROR_QUIET)
    if(NOT nm_result EQUAL 0)
        string(APPEND failures "nm could not read ${ENGINE_LIBRARY}\n")
    endif()
    string(REGEX MATCHALL "[^\n]*(QWidget|QGuiApplication|QApplication)::[^\n]*" gui_symbols
                 "${symbols}")
    foreach(symbol IN LISTS gui_symbols)
        string(APPEND failures "the engine library refers to ${symbol}\n")
    endforeach()
else()
    string(APPEND failures "the engine library ${ENGINE_LIBRARY} was not found (nm: ${NM})\n")
endif()

# Whether a Qt header name (QString, QtCore/QString, QtNetwork) is one of Qt Core's, Network's or
# D-Bus's.
function(is_engine_qt_header header result)
    set(found FALSE)
    if(header MATCHES "/")
        # A module's own folder: Qt Core's, Network's and D-Bus's are the only ones the engine may
        # use.
        if(header MATCHES "^Qt(Core|Network|DBus)/")
            set(found TRUE)
        endif()
        set(${result} ${found} PARENT_SCOPE)
        return()
    endif()
    foreach(folder IN LISTS ENGINE_QT_INCLUDES)
        if(EXISTS "${folder}/${header}" AND NOT IS_DIRECTORY "${folder}/${header}")
            set(found TRUE)
        endif()
    endforeach()
    if(header MATCHES "^Qt(Core|Network|DBus)$")
        set(found TRUE)
    endif()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE engine_files ${SOURCE_DIR}/app/engine/*.h ${SOURCE_DIR}/app/engine/*.cpp)
if(NOT engine_files)
    string(APPEND failures "no files under ${SOURCE_DIR}/app/engine\n")
endif()
foreach(file IN LISTS engine_files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    foreach(line IN LISTS includes)
        if(line MATCHES "<(Q[A-Za-z0-9_/]*)(\\.h)?>")
            set(header ${CMAKE_MATCH_1}${CMAKE_MATCH_2})
            is_engine_qt_header(${header} allowed)
            if(NOT allowed)
                string(APPEND failures "${name} includes <${header}>, not of Qt Core, Network or D-Bus\n")
            endif()
        elseif(line MATCHES "\"app/(pages|widgets|main_window|styles|startup|log_file)[^\"]*\"")
            string(APPEND failures "${name} includes the GUI side: ${line}\n")
        endif()
    endforeach()
endforeach()

file(GLOB_RECURSE gui_parts ${SOURCE_DIR}/app/pages/* ${SOURCE_DIR}/app/widgets/*)
foreach(file IN LISTS gui_parts)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/main_window")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    foreach(line IN LISTS includes)
        string(APPEND failures "${name} reaches up into the main window: ${line}\n")
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "The engine boundary is broken:\n${failures}")
endif()
list(LENGTH engine_files checked)
message(STATUS "Engine boundary holds (${checked} engine files checked)")
