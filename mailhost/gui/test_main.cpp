/*
 * Entry point for the GUI tests; it hands the arguments to vel::runGuiTestMain.
 */
#include "controls/testsupport/guitestmain.h"

int main(int argc, char** argv) {
  return vel::runGuiTestMain(argc, argv);
}
