# The window: widgets, tray icon, sound, single instance and the window's life cycle.
# Not a core library: it links Widgets, Multimedia and the CUPS printer backend.
add_library(kova_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ui/Captions.h ${CMAKE_CURRENT_LIST_DIR}/ui/Captions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ExitCopies.h ${CMAKE_CURRENT_LIST_DIR}/ui/ExitCopies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/KovaApplication.h ${CMAKE_CURRENT_LIST_DIR}/ui/KovaApplication.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/NewOrderSound.h ${CMAKE_CURRENT_LIST_DIR}/ui/NewOrderSound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/OrderGrid.h ${CMAKE_CURRENT_LIST_DIR}/ui/OrderGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReceiptPreview.h ${CMAKE_CURRENT_LIST_DIR}/ui/ReceiptPreview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/SingleInstance.h ${CMAKE_CURRENT_LIST_DIR}/ui/SingleInstance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/StatusPane.h ${CMAKE_CURRENT_LIST_DIR}/ui/StatusPane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/TfrmCtrlMain.h ${CMAKE_CURRENT_LIST_DIR}/ui/TfrmCtrlMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/TrayIcon.h ${CMAKE_CURRENT_LIST_DIR}/ui/TrayIcon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/WindowDesk.h ${CMAKE_CURRENT_LIST_DIR}/ui/WindowDesk.cpp)
target_include_directories(kova_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kova_ui PUBLIC kova_warnings kova_app kova_documents kova_printing Qt6::Widgets Qt6::Multimedia)
if(TARGET kova_printing_cups)
    target_link_libraries(kova_ui PUBLIC kova_printing_cups)
endif()
# The executable is declared after this file is read.
cmake_language(DEFER CALL target_link_libraries DuridEvoreKova PRIVATE kova_ui)
