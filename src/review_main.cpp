// varkon-review: tells the observer what to check in a night's result.
#include <cstdio>

#include "review/command.h"

int main(int argc, char** argv) { return varkon::review_command(argc, argv, stdout, stderr); }
