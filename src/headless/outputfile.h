#pragma once

#include <string>

#include "platform/atomicfile.h"

namespace boids {

/// One output file of boids-headless: a TAtomicFile (see there), so that every output of a
/// run is written whole before any of them replaces its old file, each through the one
/// temporary name ".NAME.tmp" beside the file it replaces. A target that WriteFileAtomically
/// would refuse (see WhyNotWritable) is refused here too. Every failure throws EFileError
/// naming the target and the cause; the old file is then untouched.
class TOutputFile : public TAtomicFile {
public:
    /// `unnamed` changes nothing; it is kept for callers from the time when an output could
    /// wait in an unnamed file, whose name, given only at the end, a kill could leave behind.
    explicit TOutputFile(std::string path, bool unnamed = true);
};

}  // namespace boids
