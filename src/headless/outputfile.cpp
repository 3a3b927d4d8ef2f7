/*
 * Passes the target path to the TAtomicFile base and adds nothing.
 */
#include "headless/outputfile.h"

namespace boids {

TOutputFile::TOutputFile(std::string path, [[maybe_unused]] bool unnamed) : TAtomicFile(path) {}

}  // namespace boids
