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

/// The application object of a run without a window, where no message ever waits.
class TNoMessages final : public TApplication {
public:
    void ProcessMessages() override {}
};

}  // namespace boids
