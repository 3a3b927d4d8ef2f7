#pragma once

// The runner in this process, as the headless tests call it.

#include <sstream>
#include <string>
#include <vector>

#include "headless/commandline.h"

namespace boids::test {

/// What a run of the runner gave: its exit code and what it wrote to each stream.
struct THeadlessResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

/// Runs the runner with `arguments` (no program name) in this process.
inline THeadlessResult Headless(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    THeadlessResult result;
    result.Code = RunHeadless(arguments, out, err);
    result.Out = out.str();
    result.Err = err.str();
    return result;
}

}  // namespace boids::test
