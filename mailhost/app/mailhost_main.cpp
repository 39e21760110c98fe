// The headless mail host.
#include <iostream>
#include <string>
#include <vector>

#include "mailhost/app/hostprogram.h"

// Hands the arguments after the program name, with the standard streams, to hostMain and returns
// its result.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mailhost::hostMain(args, std::cout, std::cerr);
}
