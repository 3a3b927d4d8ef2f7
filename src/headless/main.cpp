#include <iostream>
#include <string>
#include <vector>

#include "headless/commandline.h"
#include "platform/atomicfile.h"

int main(int argc, char** argv) {
    boids::OccupyClosedStandardDescriptors();
    // Ctrl+C or a kill during a long write must not leave the temporary file behind.
    boids::RemoveTemporaryFileOnInterrupt();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return boids::RunHeadless(arguments, std::cout, std::cerr);
}
