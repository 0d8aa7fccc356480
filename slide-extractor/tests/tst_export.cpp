/*
 * Checks the export side of the slide extractor against a temporary folder. writeSlide turns one
 * picture into a numbered PNG. SlideWriter with queueSlide and finishSlides writes a run of slides
 * in turn and stops at the first failure. writeTimeline lists sections as timed lines. Each test
 * builds its folder from scratch and calls the code under test. It then checks the returned flag
 * or error text and also the exact set of names left in the folder, so a stray or missing file
 * fails the test as surely as a wrong result.
 */
#include "export.h"

#include "support.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// A picture whose pixels all differ, in the given format.
QImage patternImage(int width, int height, int seed, QImage::Format format)
{
    // The pattern is drawn at 16 bits per channel and only then converted. The 16-bit rows keep
    // values that 8 bits cannot hold, while the 8-bit rows get the same pattern rounded. The alpha
    // term stays between 35536 and 65535, so no pixel is ever fully transparent.
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor::fromRgba64(quint16((x * 4099 + y * 257 + seed * 31) % 65536),
                                                   quint16((x * 1021 + y * 8191 + seed * 7) % 65536),
                                                   quint16((x * 613 + y * 3 + seed * 5) % 65536),
                                                   quint16(65535 - (x * 997 + y * 5003) % 30000)));
    return image.convertToFormat(format);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSlideHoldsThePicturesPixels_data();
    void aSlideHoldsThePicturesPixels();
    void anOldSlideIsReplacedAndNothingElseTouched();
    void aSlideThatCannotBeWrittenIsReported();
    void aFullDiskLeavesTheOldSlideWhole();
    void slidesAreWrittenInTurnByNumber();
    void aFailedWriteStopsTheSlidesAfterIt();
    void theTimelineNamesSlidesAndStretches();
    void theTimelineShowsTheFolderAsTyped();
};

// Each row names a picture format and the channel width the written PNG must keep: three 8-bit and
// three 16-bit kinds, grey and colour, with and without alpha.
void TestExport::aSlideHoldsThePicturesPixels_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bitsPerChannel");

    QTest::newRow("8-bit RGB") << int(QImage::Format_RGB888) << 8;
    QTest::newRow("8-bit RGB with alpha") << int(QImage::Format_RGBA8888) << 8;
    QTest::newRow("8-bit grey") << int(QImage::Format_Grayscale8) << 8;
    QTest::newRow("16-bit grey") << int(QImage::Format_Grayscale16) << 16;
    QTest::newRow("16-bit RGB") << int(QImage::Format_RGBX64) << 16;
    QTest::newRow("16-bit RGB with alpha") << int(QImage::Format_RGBA64) << 16;
}

// A 7x5 picture is written as slide 12 and read back pixel by pixel.
void TestExport::aSlideHoldsThePicturesPixels()
{
    QFETCH(int, format);
    QFETCH(int, bitsPerChannel);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QImage image = patternImage(7, 5, 3, QImage::Format(format));
    QString errorText = u"untouched"_s;
    // The error text is preset so that a success which still writes to it is caught. Slide 12
    // becomes slide_0012.png, with the number padded to four digits.
    QVERIFY(writeSlide(QDir(temp.path()), 12, image, &errorText));
    QCOMPARE(errorText, u"untouched"_s);
    QCOMPARE(directoryNames(temp.path()), QStringList({u"slide_0012.png"_s}));

    QImageReader reader(temp.filePath(u"slide_0012.png"_s));
    // The reader detects the format from the file's content, so this checks that PNG bytes were
    // written, not just the name.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage written = reader.read();
    QCOMPARE(written.size(), image.size());
    // Sixteen bits stay sixteen bits.
    const bool wide = written.format() == QImage::Format_RGBX64 || written.format() == QImage::Format_RGBA64
                      || written.format() == QImage::Format_Grayscale16;
    // An 8-bit source read back in a 16-bit format, or the reverse, fails here even when the
    // colours below compare equal.
    QCOMPARE(wide, bitsPerChannel == 16);
    // Both sides are compared as 16-bit colours. For 8-bit pictures this widens the same 8-bit
    // values the same way, so any lost or changed channel shows.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(written.pixelColor(x, y).rgba64(), image.pixelColor(x, y).rgba64());
}

// Slides 1 to 3, a frame file and an unrelated file already exist, and writing slide 2 must
// replace only slide_0002.png.
void TestExport::anOldSlideIsReplacedAndNothingElseTouched()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    for (int number = 1; number <= 3; ++number)
        QVERIFY(writeFile(dir.filePath(slideFileName(number)), "old slide " + QByteArray::number(number)));
    QVERIFY(writeFile(dir.filePath(u"notes.txt"_s), QByteArray("mine")));
    QVERIFY(writeFile(dir.filePath(frameFileName(1)), QByteArray("an old frame")));

    const QImage image = patternImage(4, 4, 1, QImage::Format_RGB888);
    QVERIFY(writeSlide(dir, 2, image));

    QCOMPARE(directoryNames(temp.path()),
             QStringList({frameFileName(1), u"notes.txt"_s, slideFileName(1), slideFileName(2), slideFileName(3)}));
    // The read-back picture is converted to the source's format because the loaded format may
    // differ from the one written.
    QCOMPARE(QImage(dir.filePath(slideFileName(2))).convertToFormat(QImage::Format_RGB888), image);
    QCOMPARE(readFile(dir.filePath(slideFileName(1))), QByteArray("old slide 1"));
    QCOMPARE(readFile(dir.filePath(slideFileName(3))), QByteArray("old slide 3"));
    QCOMPARE(readFile(dir.filePath(frameFileName(1))), QByteArray("an old frame"));
    QCOMPARE(readFile(dir.filePath(u"notes.txt"_s)), QByteArray("mine"));
}

// A non-empty folder stands where slide 3 would go.
void TestExport::aSlideThatCannotBeWrittenIsReported()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    // A folder with something in it can neither be removed nor replaced.
    QVERIFY(dir.mkpath(u"slide_0003.png/inside"_s));
    const QString target = dir.filePath(u"slide_0003.png"_s);
    // The expected reason comes from saveFileError on the same path, so the test matches whatever
    // message the platform gives there rather than a fixed text.
    const QString reason = saveFileError(target);
    QVERIFY(!reason.isEmpty());

    QString errorText;
    QVERIFY(!writeSlide(dir, 3, patternImage(4, 4, 1, QImage::Format_RGB888), &errorText));
    QCOMPARE(errorText, u"failed to write %1: %2"_s.arg(target, reason));
    // A null error pointer is accepted and the call still gives false.
    QVERIFY(!writeSlide(dir, 3, patternImage(4, 4, 1, QImage::Format_RGB888), nullptr));
    // The folder and its content are left as they were after both failed calls.
    QCOMPARE(directoryNames(temp.path()), QStringList({u"slide_0003.png"_s}));
    QCOMPARE(directoryNames(target), QStringList({u"inside"_s}));
}

// With a file-size limit the write fails part way. The old slide_0001.png must keep its bytes,
// with no temporary or half-written file left beside it.
void TestExport::aFullDiskLeavesTheOldSlideWhole()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    QVERIFY(writeFile(dir.filePath(slideFileName(1)), QByteArray("old slide")));
    // A picture of noise does not compress: far more than the limit below.
    QImage noise(200, 200, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixelColor(x, y, QColor((x * 7919 + y * 104729) % 251, (x * y * 31) % 253, (x + y * 13) % 241));

    // Files of this process may grow to 4 KiB only, as on a disk that is
    // full; the write then fails with the system's reason instead of a
    // signal.
    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // While SIGXFSZ is handled by default, the system stops the process when a write passes the
    // limit. Ignored, the write fails with EFBIG instead, which is the reason expected below.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so setrlimit can put the saved values back afterwards.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString errorText;
    const bool written = writeSlide(dir, 1, noise, &errorText);
    // The limit and handler are restored before any check, because a failing check returns at once
    // and would leave the rest of the run limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(errorText, u"failed to write %1: %2"_s.arg(dir.filePath(slideFileName(1)),
                                                        QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(directoryNames(temp.path()), QStringList({slideFileName(1)}));
    QCOMPARE(readFile(dir.filePath(slideFileName(1))), QByteArray("old slide"));
}

// Five pictures queued one after another come out as slides 1 to 5, numbered in the order they
// were queued.
void TestExport::slidesAreWrittenInTurnByNumber()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    SlideWriter writer;
    writer.outputDir = QDir(temp.path());
    QList<QImage> images;
    for (int i = 0; i < 5; ++i) {
        images.append(patternImage(16, 9, i, QImage::Format_RGB888));
        QVERIFY(queueSlide(&writer, images.last()));
    }
    // Queued writes may still be pending when queueSlide returns, so the folder is checked only
    // after finishSlides.
    QVERIFY(finishSlides(&writer));
    QVERIFY(writer.errorText.isEmpty());

    QStringList expectedNames;
    for (int number = 1; number <= 5; ++number)
        expectedNames.append(slideFileName(number));
    QCOMPARE(directoryNames(temp.path()), expectedNames);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(QImage(writer.outputDir.filePath(slideFileName(i + 1))).convertToFormat(QImage::Format_RGB888),
                 images.at(i));
}

// slide_0002.png is taken by a non-empty folder, so the second queued write fails. queueSlide then
// refuses the third picture, finishSlides reports the failure, and every later queueSlide is
// refused too.
void TestExport::aFailedWriteStopsTheSlidesAfterIt()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    QVERIFY(dir.mkpath(u"slide_0002.png/taken"_s));
    const QString reason = saveFileError(dir.filePath(u"slide_0002.png"_s));
    SlideWriter writer;
    writer.outputDir = dir;

    QVERIFY(queueSlide(&writer, patternImage(4, 4, 1, QImage::Format_RGB888)));
    QVERIFY(queueSlide(&writer, patternImage(4, 4, 2, QImage::Format_RGB888)));
    // The write before has failed by the time the next one is asked for.
    QVERIFY(!queueSlide(&writer, patternImage(4, 4, 3, QImage::Format_RGB888)));
    QVERIFY(!finishSlides(&writer));
    QCOMPARE(writer.errorText, u"failed to write %1: %2"_s.arg(dir.filePath(u"slide_0002.png"_s), reason));
    QVERIFY(!queueSlide(&writer, patternImage(4, 4, 4, QImage::Format_RGB888)));
    // Slide 1 is written, slide 2 stays the blocking folder, and no slide 3 or 4 appears.
    QCOMPARE(directoryNames(temp.path()), QStringList({u"slide_0001.png"_s, u"slide_0002.png"_s}));
    QVERIFY(QFileInfo(dir.filePath(u"slide_0002.png"_s)).isDir());
}

// The first two numbers of each section, divided by the rate of 2 and rounded down, give its
// times: 41 and 45 show as 00:00:20 - 00:00:22. Slide sections are numbered 1 to 4 in turn and
// shown by file path. Video sections get their own count, video0001 and video0002.
void TestExport::theTimelineNamesSlidesAndStretches()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    const QList<Section> sections = {slideSection(0, 9, 0),    slideSection(10, 9, 10), videoSection(10, 40, 1),
                                     slideSection(41, 45, 44), videoSection(46, 49, 2), slideSection(50, 51, 50)};

    QString out;
    QTextStream timeline(&out);
    writeTimeline(dir, sections, 2, timeline);
    timeline.flush();

    // The path is encoded as file names are, so the comparison holds byte for byte for any folder
    // name.
    const QByteArray path = QFile::encodeName(temp.path());
    QCOMPARE(out.toUtf8(), "00:00:00 - 00:00:04\t" + path
                               + "/slide_0001.png\n"
                                 "00:00:05 - 00:00:04\t"
                               + path
                               + "/slide_0002.png\n"
                                 "00:00:05 - 00:00:20\tvideo0001\n"
                                 "00:00:20 - 00:00:22\t"
                               + path
                               + "/slide_0003.png\n"
                                 "00:00:23 - 00:00:24\tvideo0002\n"
                                 "00:00:25 - 00:00:25\t"
                               + path + "/slide_0004.png\n");
    // Writing the timeline touches no file.
    QCOMPARE(directoryNames(temp.path()), QStringList());
}

// The folder is printed as given, relative and with a space, neither made absolute nor quoted.
void TestExport::theTimelineShowsTheFolderAsTyped()
{
    QString out;
    QTextStream timeline(&out);
    writeTimeline(QDir(u"out put"_s), {slideSection(0, 0, 0)}, 1, timeline);
    timeline.flush();
    QCOMPARE(out, u"00:00:00 - 00:00:00\tout put/slide_0001.png\n"_s);
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
