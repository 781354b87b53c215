/*
 * Passes the arguments, without the program name, to RunQuon and returns its status.
 */
#include <string>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv) { return QuonApp::RunQuon(std::vector<std::string>(argv + 1, argv + argc)); }
