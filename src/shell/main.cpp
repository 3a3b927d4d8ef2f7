#include "shell/about/tfrmabout.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorin's Boids 0.1"));

    boids::TfrmBoids frmBoids;
    boids::TfrmAbout frmAbout;  // hidden until Help, About...
    frmBoids.AboutWindow = &frmAbout;
    frmBoids.show();
    return QApplication::exec();
}
