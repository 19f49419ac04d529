# A window placement's text in the profile, read back and applied to a window.
morix_fuzz_target(placement SOURCES ${CMAKE_CURRENT_LIST_DIR}/placement_fuzz.cpp LIBRARIES morixfv_core)
