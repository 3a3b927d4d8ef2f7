#pragma once

namespace boids {

/// What the engine needs of the application object: dispatch every pending window message
/// to its handler and return as soon as the queue is empty. The window passes one that
/// processes Qt's events; tests pass one that runs their own handlers inside a step.
class TApplication {
public:
    virtual ~TApplication() = default;
    virtual void ProcessMessages() = 0;
};

}  // namespace boids
