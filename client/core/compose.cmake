# The composer, roster, typing line and nudges: zwclient_compose holds the rules (no
# widgets), zwclient_compose_ui the input box and the pieces the main window shows.
# Included from client/CMakeLists.txt so it stays apart from zwclient_core's list.
set(_compose ${CMAKE_CURRENT_LIST_DIR})
add_library(zwclient_compose STATIC
    ${_compose}/fastreplace.cpp ${_compose}/fastreplace.h
    ${_compose}/messageprompt.h
    ${_compose}/composer.cpp ${_compose}/composer.h
    ${_compose}/commandsuggestions.cpp ${_compose}/commandsuggestions.h
    ${_compose}/typingline.cpp ${_compose}/typingline.h
    ${_compose}/roster.cpp ${_compose}/roster.h
    ${_compose}/nudges.cpp ${_compose}/nudges.h
    ${_compose}/windowshaker.cpp ${_compose}/windowshaker.h
    ${_compose}/typingformat.cpp ${_compose}/typingformat.h
)
target_include_directories(zwclient_compose PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zwclient_compose PUBLIC zwshared zwclient_features Qt6::Core Qt6::Gui)

add_library(zwclient_compose_ui STATIC
    ${_compose}/messageboxprompt.cpp ${_compose}/messageboxprompt.h
    ${_compose}/inputbox.cpp ${_compose}/inputbox.h
    ${_compose}/shakewindow.cpp ${_compose}/shakewindow.h
    ${_compose}/rosterandnudges.cpp ${_compose}/rosterandnudges.h
)
target_include_directories(zwclient_compose_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zwclient_compose_ui PUBLIC zwclient_compose zwclient_controls zwrichtext Qt6::Widgets)
