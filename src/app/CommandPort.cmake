# Receipts for the engine: the receipt and summary composers wired to printing,
# the printed-order day file, and the local command port.
target_sources(kova_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CommandPort.h
    ${CMAKE_CURRENT_LIST_DIR}/CommandPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DayFile.h
    ${CMAKE_CURRENT_LIST_DIR}/DayFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReceiptPrinting.h
    ${CMAKE_CURRENT_LIST_DIR}/ReceiptPrinting.cpp)
target_link_libraries(kova_app PUBLIC kova_documents kova_printing)
