// The About window of an installed program: the shipped document until the user saves an own
// copy into the configuration folder.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "platform/filelocations.h"
#include "platform/programinfo.h"
#include "shell/about/tfrmabout.h"
#include "testapplication.h"

namespace boids {
namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class TestAboutWindowFiles : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        const QString bin = Path("prefix/bin");
        QVERIFY(QDir().mkpath(bin));
        m_shipped = QDir::cleanPath(bin + "/" + InstalledDataFromProgramFolder + "/about.rtf");
        WriteBytes(m_shipped, "{\\rtf1 Shipped}");
        // A document in the working folder, which an installed program leaves alone.
        WriteBytes(Path("work/about.rtf"), "{\\rtf1 Working}");
        m_previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(Path("work")));
        TTestApplication::Instance().Errors.clear();
        m_window = std::make_unique<TfrmAbout>();
        m_window->Files = FindFileLocations(bin.toStdString(), "", Path("home").toStdString());
        QVERIFY(m_window->Files.Installed);
        m_user = QString::fromStdString(m_window->Files.AboutFile);
    }

    void cleanup() {
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
        m_folder.reset();
    }

    void showsTheShippedDocumentUntilTheUserSavesOne() {
        QVERIFY(m_window->Files.CreateUserFolder());
        m_window->show();
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("Shipped"));
        QTest::keyClicks(m_window->txtAbout(), "Mine ");
        m_window->findChild<QAction*>("Save1")->trigger();
        m_window->findChild<QAction*>("Exit1")->trigger();
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        QCOMPARE(m_user, Path("home/.config/quorin-boids/about.rtf"));
        QVERIFY(FileBytes(m_user).contains("Mine Shipped"));
        QCOMPARE(FileBytes(m_shipped), QByteArray("{\\rtf1 Shipped}"));
        QCOMPARE(FileBytes(Path("work/about.rtf")), QByteArray("{\\rtf1 Working}"));

        // From now on the user's copy is the one shown, also after the shipped one changed.
        WriteBytes(m_shipped, "{\\rtf1 Updated}");
        m_window->show();
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("Mine Shipped"));
    }

    // Installed, the errors name the whole path of the file that failed.
    void errorsNameTheFileTried() {
        QVERIFY(QFile::remove(m_shipped));
        m_window->show();
        QCOMPARE(TTestApplication::Instance().Errors, QStringList{"Cannot open file " + m_shipped});

        // A plain file where the user's folder should be: nothing can be saved into it.
        WriteBytes(Path("home/.config/quorin-boids"), "in the way");
        QString message;
        try {
            m_window->Save1Click();
        } catch (const std::runtime_error& error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, "Unable to write to " + m_user + ": Not a directory");
    }

private:
    [[nodiscard]] QString Path(const QString& relative) const {
        return m_folder->filePath(relative);
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_previousFolder;
    QString m_shipped;
    QString m_user;
    std::unique_ptr<TfrmAbout> m_window;
};

}  // namespace boids

int RunAboutFilesTests(int argc, char** argv) {
    boids::TestAboutWindowFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "aboutfiles_test.moc"
