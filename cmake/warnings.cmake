# Warnings are errors everywhere in the project's own code.
add_compile_options(
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
  -Wimplicit-fallthrough -Wundef -Wvla
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
