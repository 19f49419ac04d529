// The yardstick of a program's start: a C++ hello, with the same compiler, flags and standard
// library as morix.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
