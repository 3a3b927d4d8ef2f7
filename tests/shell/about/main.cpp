// The Qt adapter and the About window, both run under one application object.
#include "testapplication.h"

int RunRtfQtTests(int argc, char** argv);
int RunAboutWindowTests(int argc, char** argv);
int RunAboutFilesTests(int argc, char** argv);

int main(int argc, char** argv) {
    boids::TTestApplication app(argc, argv);
    int failures = RunRtfQtTests(argc, argv);
    failures += RunAboutWindowTests(argc, argv);
    failures += RunAboutFilesTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
