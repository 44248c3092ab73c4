/* The start-up floor: the least a dynamically linked C program that prints
 * one line costs. */
#include <stdio.h>

int main(void) {
  puts("calmora 0.0.1");
  return 0;
}
