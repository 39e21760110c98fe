// The mail host: the headless verbs and the windowed `gui`.
#include <iostream>
#include <string>
#include <vector>

#include "mailhost/app/hostprogram.h"
#include "mailhost/gui/guiprogram.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mailhost::hostMain(args, std::cout, std::cerr, true, {{"gui", mailhost::guiVerb()}});
}
