#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "platform/filelocations.h"
#include "platform/programinfo.h"
#include "shell/about/tfrmabout.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"

namespace {

constexpr int GoOn = -1;

// Qt's own options, which the application object takes out of the arguments; those in the
// first list take a value (as the next argument or after "="). Qt accepts each with one
// dash or two.
const char* const QtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",      "qwindowgeometry",
    "geometry",     "qwindowtitle",       "title",         "qwindowicon", "icon",
    "style",        "stylesheet",         "session",       "display",     "name",
    "qmljsdebugger"};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// `arguments` without Qt's own options and their values, so that what is left can be
// checked before the application object (which needs a display) is made.
QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString name = argument;
        if (i == 0 || !name.startsWith(QLatin1Char('-'))) {
            rest << argument;
            continue;
        }
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const QString bare = equals < 0 ? name : name.left(equals);
        const auto is = [&bare](const char* option) { return bare == QLatin1String(option); };
        if (std::any_of(std::begin(QtOptionsWithValue), std::end(QtOptionsWithValue), is)) {
            if (equals < 0) {
                ++i;  // the value
            }
        } else if (equals >= 0 || std::none_of(std::begin(QtFlags), std::end(QtFlags), is)) {
            rest << argument;
        }
    }
    return rest;
}

// Writes `text` to the standard output; 1 with a message when it cannot be written (a
// closed or full standard output), otherwise 0.
int PrintAnswer(const QByteArray& text) {
    const bool written = std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()),
                                     stdout) == static_cast<std::size_t>(text.size());
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to the standard output\n", boids::PackageName);
        return 1;
    }
    return 0;
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// --help and --version, answered before the window system is needed; then, once Qt's own
// options (-platform, -style, ...) are out, what is left must be nothing. Returns the exit
// code, or GoOn.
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
        return PrintAnswer(
            QString::asprintf(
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
                boids::PackageName, boids::ProgramVersion, boids::PackageName, boids::PackageName)
                .toLocal8Bit());
    }
    if (parsed && parser.isSet(version)) {
        return PrintAnswer(
            QString::asprintf("%s %s\n", boids::PackageName, boids::ProgramVersion).toLocal8Bit());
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
    const QStringList arguments = ArgumentsOf(argc, argv);
    if (const int code = AnswerCommandLine(arguments, false); code != GoOn) {
        return code;
    }
    // A bad argument is refused before the application object is made: without a display
    // that would abort the program.
    if (const int code = AnswerCommandLine(WithoutQtOptions(arguments), true); code != GoOn) {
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
