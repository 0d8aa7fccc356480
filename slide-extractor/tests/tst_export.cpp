#include "export.h"

#include "support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray frameContent(int number)
{
    return "content of frame " + QByteArray::number(number);
}

// Writes frame files 1..count (contents tell them apart) and returns their paths.
QStringList writeFrames(const QDir &dir, int count)
{
    QStringList paths;
    for (int number = 1; number <= count; ++number) {
        paths.append(dir.filePath(frameFileName(number)));
        writeBytes(paths.last(), frameContent(number));
    }
    return paths;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keptFramesBecomeSlidesAndTheRestIsDeleted();
    void videoStretchesLeaveNoFileAndShowTheirName();
    void aSingleFrameBecomesTheOnlySlide();
    void oldSlidesAboveTheNewCountStay();
    void aFailedRenameStopsEverything();
};

void TestExport::keptFramesBecomeSlidesAndTheRestIsDeleted()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    const QStringList paths = writeFrames(dir, 20);
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("notes.txt")), QByteArray("mine")));
    const QSet<QString> kept = {paths.at(0), paths.at(10), paths.at(12)};
    const QList<Section> sections = {slideSection(0, 9, paths.at(0)), slideSection(10, 9, paths.at(10)),
                                     slideSection(10, 19, paths.at(12))};

    QString out;
    QTextStream timeline(&out);
    QString errorText = QStringLiteral("untouched");
    const bool exported = exportSlides(dir, paths, kept, sections, 2, timeline, &errorText);
    timeline.flush();

    QVERIFY(exported);
    QCOMPARE(errorText, QStringLiteral("untouched"));
    const QByteArray path = QFile::encodeName(temp.path());
    QCOMPARE(out.toUtf8(), "00:00:00 - 00:00:04\t" + path + "/slide_0001.png\n"
                  "00:00:05 - 00:00:04\t" + path + "/slide_0002.png\n"
                  "00:00:05 - 00:00:09\t" + path + "/slide_0003.png\n");
    QCOMPARE(directoryNames(temp.path()),
             QStringList({QStringLiteral("notes.txt"), QStringLiteral("slide_0001.png"),
                          QStringLiteral("slide_0002.png"), QStringLiteral("slide_0003.png")}));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0001.png"))), frameContent(1));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0002.png"))), frameContent(11));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0003.png"))), frameContent(13));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("notes.txt"))), QByteArray("mine"));
}

void TestExport::videoStretchesLeaveNoFileAndShowTheirName()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    const QStringList paths = writeFrames(dir, 50);
    const QSet<QString> kept = {paths.at(0), paths.at(44)};
    const QList<Section> sections = {slideSection(0, 9, paths.at(0)), videoSection(10, 40, 1),
                                     slideSection(41, 45, paths.at(44)), videoSection(46, 49, 2)};

    QString out;
    QTextStream timeline(&out);
    QString errorText = QStringLiteral("untouched");
    const bool exported = exportSlides(dir, paths, kept, sections, 1, timeline, &errorText);
    timeline.flush();

    QVERIFY(exported);
    QCOMPARE(errorText, QStringLiteral("untouched"));
    const QByteArray path = QFile::encodeName(temp.path());
    QCOMPARE(out.toUtf8(), "00:00:00 - 00:00:09\t" + path + "/slide_0001.png\n"
                           "00:00:10 - 00:00:40\tvideo0001\n"
                           "00:00:41 - 00:00:45\t" + path + "/slide_0002.png\n"
                           "00:00:46 - 00:00:49\tvideo0002\n");
    QCOMPARE(directoryNames(temp.path()),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png")}));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0002.png"))), frameContent(45));
}

void TestExport::aSingleFrameBecomesTheOnlySlide()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("out put")));
    // The directory as the user typed it, relative to the working directory.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));
    const QDir dir(QStringLiteral("out put"));
    const QStringList paths = writeFrames(dir, 1);
    QCOMPARE(paths, QStringList({QStringLiteral("out put/frame_000001.png")}));

    QString out;
    QTextStream timeline(&out);
    QString errorText = QStringLiteral("untouched");
    const bool exported =
        exportSlides(dir, paths, {paths.at(0)}, {slideSection(0, 0, paths.at(0))}, 1, timeline, &errorText);
    timeline.flush();
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY(exported);
    QCOMPARE(errorText, QStringLiteral("untouched"));
    QCOMPARE(out, QStringLiteral("00:00:00 - 00:00:00\tout put/slide_0001.png\n"));
    QCOMPARE(directoryNames(temp.filePath(QStringLiteral("out put"))),
             QStringList({QStringLiteral("slide_0001.png")}));
    QCOMPARE(readBytes(temp.filePath(QStringLiteral("out put/slide_0001.png"))), frameContent(1));
}

void TestExport::oldSlidesAboveTheNewCountStay()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    for (int number = 1; number <= 9; ++number)
        QVERIFY(writeBytes(dir.filePath(slideFileName(number)), "old slide " + QByteArray::number(number)));
    const QStringList paths = writeFrames(dir, 6);
    const QSet<QString> kept = {paths.at(0), paths.at(2), paths.at(4)};
    const QList<Section> sections = {slideSection(0, 1, paths.at(0)), slideSection(2, 3, paths.at(2)),
                                     slideSection(4, 5, paths.at(4))};

    QString out;
    QTextStream timeline(&out);
    QString errorText = QStringLiteral("untouched");
    const bool exported = exportSlides(dir, paths, kept, sections, 1, timeline, &errorText);
    timeline.flush();

    QVERIFY(exported);
    QCOMPARE(errorText, QStringLiteral("untouched"));
    QCOMPARE(out.count(QLatin1Char('\n')), 3);
    QStringList expectedNames;
    for (int number = 1; number <= 9; ++number)
        expectedNames.append(slideFileName(number));
    QCOMPARE(directoryNames(temp.path()), expectedNames);
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0001.png"))), frameContent(1));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0002.png"))), frameContent(3));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0003.png"))), frameContent(5));
    for (int number = 4; number <= 9; ++number)
        QCOMPARE(readBytes(dir.filePath(slideFileName(number))), "old slide " + QByteArray::number(number));
}

void TestExport::aFailedRenameStopsEverything()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    const QStringList paths = writeFrames(dir, 8);
    // A folder with something in it can neither be removed nor replaced.
    QVERIFY(dir.mkdir(QStringLiteral("slide_0003.png")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("slide_0003.png/inside")), QByteArray("x")));
    const QSet<QString> kept = {paths.at(0), paths.at(2), paths.at(5), paths.at(7)};
    const QList<Section> sections = {slideSection(0, 1, paths.at(0)), slideSection(2, 4, paths.at(2)),
                                     slideSection(5, 6, paths.at(5)), slideSection(7, 7, paths.at(7))};

    QString out;
    QTextStream timeline(&out);
    QString errorText = QStringLiteral("untouched");
    const bool exported = exportSlides(dir, paths, kept, sections, 1, timeline, &errorText);
    timeline.flush();

    QVERIFY(!exported);
    QCOMPARE(out, QString());
    QCOMPARE(errorText, QStringLiteral("failed to rename %1 to %2")
                            .arg(paths.at(5), dir.filePath(QStringLiteral("slide_0003.png"))));

    QCOMPARE(
        directoryNames(temp.path()),
        QStringList({frameFileName(6), frameFileName(7), frameFileName(8), QStringLiteral("slide_0001.png"),
                     QStringLiteral("slide_0002.png"), QStringLiteral("slide_0003.png")}));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0001.png"))), frameContent(1));
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("slide_0002.png"))), frameContent(3));
    for (int number = 6; number <= 8; ++number)
        QCOMPARE(readBytes(dir.filePath(frameFileName(number))), frameContent(number));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("slide_0003.png"))).isDir());
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
