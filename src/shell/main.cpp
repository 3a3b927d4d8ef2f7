#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "platform/filelocations.h"
#include "platform/programinfo.h"
#include "shell/about/tfrmabout.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"

namespace {

constexpr int GoOn = -1;

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// --help and --version, answered before the window system is needed; then, once the
// application object has taken out Qt's own options (-platform, -style, ...), what is left
// must be nothing. Returns the exit code, or GoOn.
int AnswerCommandLine(const QStringList& arguments, bool qtOptionsRemoved) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.isSet(help)) {
        std::printf(
            "Usage: %s [OPTION]\n"
            "Opens the window of Quorin's Boids %s, a flocking simulator; the flock starts by\n"
            "itself about a second later.\n"
            "\n"
            "  -h, --help     Print this help and exit.\n"
            "  -v, --version  Print the version and exit.\n"
            "Qt's own options, such as -platform NAME and -style NAME, are accepted too.\n"
            "\n"
            "Installed, the program keeps the presets (boids.ini) and the user's own About\n"
            "document (about.rtf) in $XDG_CONFIG_HOME/%s, by default\n"
            "~/.config/%s; run from its build folder, it keeps boids.ini beside the\n"
            "program file and about.rtf in the working folder.\n",
            boids::PackageName, boids::ProgramVersion, boids::PackageName, boids::PackageName);
        return 0;
    }
    if (parsed && parser.isSet(version)) {
        std::printf("%s %s\n", boids::PackageName, boids::ProgramVersion);
        return 0;
    }
    if (!qtOptionsRemoved) {
        return GoOn;
    }
    QString error = parser.errorText();
    if (parsed && !parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]);
    }
    if (!parsed || !error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", boids::PackageName,
                     qUtf8Printable(error), boids::PackageName);
        return 2;
    }
    return GoOn;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int code = AnswerCommandLine(ArgumentsOf(argc, argv), false); code != GoOn) {
        return code;
    }
    boids::TBoidsApplication application(argc, argv);
    if (const int code = AnswerCommandLine(QCoreApplication::arguments(), true); code != GoOn) {
        return code;
    }
    QApplication::setApplicationName(QStringLiteral("Quorin's Boids ") +
                                     QLatin1String(boids::ProgramVersion));
    QApplication::setApplicationVersion(QLatin1String(boids::ProgramVersion));
    QGuiApplication::setDesktopFileName(QLatin1String(boids::DesktopId));

    const boids::TFileLocations files = boids::FindFileLocations(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
        qgetenv("XDG_CONFIG_HOME").toStdString(),
        QFile::encodeName(QDir::homePath()).toStdString());
    files.CreateUserFolder();  // a failure shows at the first save into it

    boids::TfrmBoids frmBoids;
    frmBoids.PresetsFile = QFile::decodeName(files.PresetsFile.c_str());
    boids::TfrmAbout frmAbout;  // hidden until Help, About...
    frmAbout.Files = files;
    frmBoids.AboutWindow = &frmAbout;
    frmBoids.show();
    return QApplication::exec();
}
