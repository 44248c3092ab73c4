// The start-up floor: the least a C++ program that prints one line costs.
#include <cstdio>

int main() {
  std::puts("calmora 0.0.1");
  return 0;
}
