# The macro view's text of any event.
morix_fuzz_target(event_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_text_fuzz.cpp LIBRARIES morix_event_text)
