# The project's own code builds without warnings. CI makes them errors with -DMORIX_WERROR=ON; a
# user's or packager's build does not, so a newer compiler's new warning does not stop it.
option(MORIX_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(
  -Wall -Wextra -Wpedantic
  -Wshadow -Wcast-align -Wformat=2
  -Wimplicit-fallthrough -Wundef -Wvla
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(MORIX_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 at -O3 reports -Wrestrict inside libstdc++ for "text" + std::string (GCC bug 105329, fixed
# in GCC 13): a false positive in the library's own code, not in ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
