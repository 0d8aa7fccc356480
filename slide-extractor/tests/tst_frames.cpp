/*
 * Checks the frame-reading side. listFrameFiles picks frame files out of a folder. loadFrame reads
 * one frame and reports why it failed. readAheadLoader gives a FrameLoader that may read frames
 * before they are asked for. A loader is called with an index into the path list, and each call
 * must give that frame's picture or that frame's own error, whatever was read before.
 */
#include "frames.h"

#include "support.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The format is left empty so the reader detects it from the content. The text it reports is what
// loadFrame must give for the same file.
QString readerError(const QString &path)
{
    QImageReader reader(path, QByteArray());
    reader.read();
    return reader.errorString();
}

// Test pictures are single colours, so the centre pixel stands for the whole picture.
QColor centreColour(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listingTakesRegularFrameFilesByName();
    void loadFrameReportsTheReadersReason();
    void readAheadHandsOutEachFrameInTurn_data();
    void readAheadHandsOutEachFrameInTurn();
    void readAheadCopesWithStepsBack();
};

// Only regular files named frame_ with a .png ending are listed, sorted by name. Zero padding puts
// 000010 after 000002, and frame_old sorts last. The .jpg, the slide, the text file and the folder
// with a frame's name are left out.
void TestFrames::listingTakesRegularFrameFilesByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("frame_000010.png")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("frame_000002.png")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("frame_000001.png")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("frame_old.png")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("frame_000003.jpg")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("slide_0001.png")), QByteArray("x")));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("notes.txt")), QByteArray("x")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("frame_000004.png")));

    const QDir directory(dir.path());
    const QStringList expected = {directory.filePath(QStringLiteral("frame_000001.png")),
                                  directory.filePath(QStringLiteral("frame_000002.png")),
                                  directory.filePath(QStringLiteral("frame_000010.png")),
                                  directory.filePath(QStringLiteral("frame_old.png"))};
    QCOMPARE(listFrameFiles(directory), expected);
}

void TestFrames::loadFrameReportsTheReadersReason()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("frame_000001.png"));
    const QString bad = dir.filePath(QStringLiteral("frame_000002.png"));
    const QString missing = dir.filePath(QStringLiteral("frame_000003.png"));
    QVERIFY(writeSolidPng(good, QColor(10, 200, 30), 5, 4));
    QVERIFY(writeBytes(bad, QByteArray("this is not a picture\n")));

    QImage image;
    QString errorText = QStringLiteral("untouched");
    // On success the error text is left as it was.
    QVERIFY(loadFrame(good, &image, &errorText));
    QCOMPARE(image.size(), QSize(5, 4));
    QCOMPARE(centreColour(image), QColor(10, 200, 30));
    QCOMPARE(errorText, QStringLiteral("untouched"));

    QVERIFY(!loadFrame(bad, &image, &errorText));
    QCOMPARE(errorText, readerError(bad));
    QVERIFY(!errorText.isEmpty());
    QVERIFY(!loadFrame(missing, &image, &errorText));
    QCOMPARE(errorText, readerError(missing));
    // A null error pointer is accepted on failure.
    QVERIFY(!loadFrame(missing, &image, nullptr));
}

void TestFrames::readAheadHandsOutEachFrameInTurn_data()
{
    QTest::addColumn<int>("readAhead");

    QTest::newRow("without reading ahead") << 0;
    QTest::newRow("one frame ahead") << 1;
    QTest::newRow("two frames ahead") << 2;
    QTest::newRow("more frames ahead than there are") << 20;
}

// Frames 4 and 7 are broken. Each must fail with its own reader message while the frames around it
// still load. This holds whether nothing, one, two or more frames than exist are read ahead.
void TestFrames::readAheadHandsOutEachFrameInTurn()
{
    QFETCH(int, readAhead);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths.append(dir.filePath(QStringLiteral("frame_%1.png").arg(i + 1, 6, 10, QLatin1Char('0'))));
        if (i == 3 || i == 6)
            QVERIFY(writeBytes(paths.last(), QByteArray("broken")));
        else
            QVERIFY(writeSolidPng(paths.last(), QColor(i * 20, 0, 0)));
    }

    // The loader is a value returned by readAheadLoader and is called like a function.
    const FrameLoader loader = readAheadLoader(paths, readAhead);
    for (int i = 0; i < paths.size(); ++i) {
        QImage image;
        QString errorText;
        const bool loaded = loader(i, &image, &errorText);
        if (i == 3 || i == 6) {
            QVERIFY(!loaded);
            QCOMPARE(errorText, readerError(paths.at(i)));
        } else {
            QVERIFY(loaded);
            QCOMPARE(centreColour(image), QColor(i * 20, 0, 0));
            QVERIFY(errorText.isEmpty());
        }
    }
}

// Indices jump forward, repeat and go back to 0, so a frame read ahead for one index must never be
// handed out for another.
void TestFrames::readAheadCopesWithStepsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths.append(dir.filePath(QStringLiteral("frame_%1.png").arg(i + 1, 6, 10, QLatin1Char('0'))));
        QVERIFY(writeSolidPng(paths.last(), QColor(0, i * 30, 0)));
    }

    const FrameLoader loader = readAheadLoader(paths, 2);
    for (int index : {0, 1, 4, 2, 2, 5, 0, 3}) {
        QImage image;
        QVERIFY(loader(index, &image, nullptr));
        QCOMPARE(centreColour(image), QColor(0, index * 30, 0));
    }
}

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
