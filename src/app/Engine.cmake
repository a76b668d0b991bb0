# The engine: order polling, the refresh scheduler, the goods catalogue and shop list.
target_sources(kova_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Engine.h
    ${CMAKE_CURRENT_LIST_DIR}/Engine.cpp)
target_link_libraries(kova_app PUBLIC kova_orders kova_lookups kova_openapi)
