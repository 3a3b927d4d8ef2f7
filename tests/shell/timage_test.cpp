// The drawing area's picture saved as a PNG file: whole or not at all, through a link.

#include "shell/timage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace boids {

class TestImage : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("pictures")));
    }
    void cleanup() { m_folder.reset(); }

    // The link stays a link; the file it leads to gets the picture, its temporary file beside
    // it, and no file is left beside either.
    void savesThroughASymbolicLink() {
        TImage image(5, 3, nullptr);
        image.Bitmap().SetPixel(2, 1, clYellow);
        const QString target = PathOf(QStringLiteral("pictures/flock.png"));
        Put(target, "an older picture");
        const QString link = PathOf(QStringLiteral("frame.png"));
        QVERIFY(QFile::link(QStringLiteral("pictures/flock.png"), link));

        image.SavePng(link);

        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        const QImage saved(target);
        QCOMPARE(saved.size(), QSize(5, 3));
        QCOMPARE(saved.pixel(2, 1), qRgb(255, 255, 0));
        QCOMPARE(saved.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(Names(QString()),
                 QStringList({QStringLiteral("frame.png"), QStringLiteral("pictures")}));
        QCOMPARE(Names(QStringLiteral("pictures")), QStringList({QStringLiteral("flock.png")}));
    }

    // A save that cannot be made says which file and why, and leaves the old picture whole.
    void aFailedSaveLeavesTheOldFile() {
        TImage image(5, 3, nullptr);
        const QString target = PathOf(QStringLiteral("pictures/flock.png"));
        Put(target, "an older picture");
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));  // refused also for root
        try {
            image.SavePng(target);
            QFAIL("no error");
        } catch (const EFileError& error) {
            QCOMPARE(QString::fromStdString(error.Path()), target);
            QCOMPARE(QString::fromStdString(error.Reason()),
                     QStringLiteral("the file is read-only"));
        }
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an older picture"));
        QCOMPARE(Names(QStringLiteral("pictures")), QStringList({QStringLiteral("flock.png")}));
    }

private:
    [[nodiscard]] QString PathOf(const QString& name) const { return m_folder->filePath(name); }

    static void Put(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Every name in the folder, hidden ones too.
    [[nodiscard]] QStringList Names(const QString& folder) const {
        return QDir(PathOf(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    std::optional<QTemporaryDir> m_folder;
};

}  // namespace boids

QTEST_MAIN(boids::TestImage)
#include "timage_test.moc"
