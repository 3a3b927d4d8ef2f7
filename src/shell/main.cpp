#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"
#ifdef BOIDS_HAVE_ABOUT
#include "shell/about/tfrmabout.h"
#endif

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorin's Boids 0.1"));

    boids::TfrmBoids frmBoids;
#ifdef BOIDS_HAVE_ABOUT
    boids::TfrmAbout frmAbout;  // hidden until Help, About...
    frmBoids.AboutWindow = &frmAbout;
#endif
    frmBoids.show();
    return QApplication::exec();
}
