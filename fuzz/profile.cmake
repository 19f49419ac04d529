# The profile reader on any file.
morix_fuzz_target(profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_fuzz.cpp LIBRARIES morixplat)
