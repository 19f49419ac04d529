# The help viewer on any help file.
morix_fuzz_target(help SOURCES ${CMAKE_CURRENT_LIST_DIR}/help_fuzz.cpp LIBRARIES morixfv_core)
