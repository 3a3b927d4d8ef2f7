#include <iostream>
#include <string>
#include <vector>

#include "headless/commandline.h"

int main(int argc, char** argv) {
    boids::OccupyClosedStandardDescriptors();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return boids::RunHeadless(arguments, std::cout, std::cerr);
}
