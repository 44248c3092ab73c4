// The start-up floor of a program that links the HTTP library the client
// uses (with its TLS support) but never calls it: what loading that library
// costs before any of the program's own code runs.
#include <httplib.h>

#include <cstdio>

int main(int argc, char**) {
  // Never taken; keeps the library linked.
  if (argc > 100) httplib::Client("http://127.0.0.1:1").Get("/");
  std::puts("calmora 0.0.1");
  return 0;
}
