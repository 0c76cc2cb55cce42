# zwclient_ui: the client's windows (main window, login dialog) and the wrappers of
# the system's dialogs. Included from client/CMakeLists.txt, apart from the logic
# targets' lists.
set(_ui ${CMAKE_CURRENT_LIST_DIR})
add_library(zwclient_ui STATIC
    ${_ui}/mainwindow.cpp ${_ui}/mainwindow.h
    ${_ui}/connectdialog.cpp ${_ui}/connectdialog.h
    ${_ui}/../controls/dialogs.cpp ${_ui}/../controls/dialogs.h
)
target_include_directories(zwclient_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zwclient_ui PUBLIC zwclient_core zwclient_compose_ui zwclient_controls zwclient_features zwrichtext
    zwsecrets zwshared zwshared_tray Qt6::Widgets)
