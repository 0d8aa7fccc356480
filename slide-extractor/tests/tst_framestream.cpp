/*
 * Checks FrameStreamReader, which turns a byte stream of PAM pictures (P7 headers followed by raw
 * samples) into QImages. readFrameStream takes whatever bytes are at hand and returns how many it
 * used, or a negative count on a bad stream, flagging when a frame is complete.
 * frameStreamAtFrameBoundary tells whether the stream may end there, and framesRead counts whole
 * frames. The reader keeps a partial header or frame between calls and reuses pictures the caller
 * has let go. The tests therefore feed streams in pieces of every size and hold frames to see that
 * none is written over.
 */
#include "framestream.h"
#include "pngwrite.h"

#include "support.h"

#include <QSet>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the reader made of a stream fed in pieces of `piece` bytes.
struct ReadResult
{
    // Every frame completed, in order.
    QList<QImage> frames;
    // Set once readFrameStream returns a negative count, which stops the reading.
    bool failed = false;
    QString errorText;
    // Whether the reader was between frames after the last byte it took.
    bool atBoundary = false;
    int framesRead = 0;
};

// Feeds the stream in pieces of at most `piece` bytes, the last one shorter: 10 bytes in pieces of
// 4 go as 4, 4 and 2.
ReadResult readInPieces(const QByteArray &stream, qsizetype piece)
{
    ReadResult result;
    FrameStreamReader reader;
    qsizetype offset = 0;
    while (offset < stream.size() && !result.failed) {
        const qsizetype size = qMin(piece, stream.size() - offset);
        qsizetype taken = 0;
        // Like the sampling run: the reader is handed the rest of a piece
        // again after each frame it completes.
        while (taken < size) {
            QImage frame;
            bool complete = false;
            // offset plus taken points past the bytes of this piece already used, so no byte is
            // handed over twice.
            const qsizetype used = readFrameStream(&reader, stream.constData() + offset + taken, size - taken, &frame,
                                                   &complete, &result.errorText);
            if (used < 0) {
                result.failed = true;
                break;
            }
            if (complete)
                result.frames.append(frame);
            taken += used;
        }
        offset += size;
    }
    // Read after the loop, so a failed stream still reports where the reader stopped.
    result.atBoundary = frameStreamAtFrameBoundary(reader);
    result.framesRead = reader.framesRead;
    return result;
}

// A test picture: every pixel and channel differs from its neighbours.
QImage patternImage(int width, int height, int seed, QImage::Format format = QImage::Format_RGB888)
{
    // Drawn in 8-bit RGB and converted only at the end, so every format gets the same pattern.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 37 + y * 11 + seed) % 256, (x * 5 + y * 71 + seed * 3) % 256,
                                       (x * 13 + y * 29 + seed * 7) % 256));
    return image.convertToFormat(format);
}

// Reads the whole stream in one piece after another as the reader takes
// them, handing each frame to `take` as soon as it is complete; false when
// the reader refused the bytes.
bool readEachFrame(FrameStreamReader *reader, const QByteArray &stream, const std::function<void(const QImage &)> &take)
{
    // Unlike readInPieces, the whole rest of the stream is offered each time, so the reader alone
    // decides how much it takes per call.
    qsizetype offset = 0;
    while (offset < stream.size()) {
        QImage frame;
        bool complete = false;
        const qsizetype used =
            readFrameStream(reader, stream.constData() + offset, stream.size() - offset, &frame, &complete);
        // A zero count is treated as refusal too, since offering the same bytes again would never
        // move on.
        if (used <= 0)
            return false;
        offset += used;
        if (complete)
            take(frame);
    }
    return true;
}

} // namespace

class TestFrameStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindsOfPicture_data();
    void kindsOfPicture();
    void framesSplitAnywhereArriveWhole_data();
    void framesSplitAnywhereArriveWhole();
    void framesHeldByTheCallerKeepTheirPixels();
    void framesHeldForManyFramesAreReusedOnceLetGo();
    void badStreamsNameTheFrame_data();
    void badStreamsNameTheFrame();
    void theStreamMayEndOnlyBetweenFrames();
};

// Each row gives a PAM depth, maximum sample value and tuple type, with the QImage format the
// frame must arrive in.
void TestFrameStream::kindsOfPicture_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<QByteArray>("tupleType");
    QTest::addColumn<int>("expectedFormat");

    QTest::newRow("8-bit RGB, as ordinary video") << 3 << 255 << QByteArray("RGB") << int(QImage::Format_RGB888);
    QTest::newRow("8-bit RGB with alpha") << 4 << 255 << QByteArray("RGB_ALPHA") << int(QImage::Format_RGBA8888);
    QTest::newRow("8-bit grey") << 1 << 255 << QByteArray("GRAYSCALE") << int(QImage::Format_Grayscale8);
    // Samples of 0 and 1 with a maximum of 1 become grey 0 and 255.
    QTest::newRow("black and white becomes grey 0 and 255")
        << 1 << 1 << QByteArray("BLACKANDWHITE") << int(QImage::Format_Grayscale8);
    // Grey with alpha arrives as RGBA with three equal colour channels, marked so that
    // isMarkedGreyWithAlpha can tell it apart.
    QTest::newRow("8-bit grey with alpha becomes RGBA marked as grey with alpha")
        << 2 << 255 << QByteArray("GRAYSCALE_ALPHA") << int(QImage::Format_RGBA8888);
    QTest::newRow("16-bit grey") << 1 << 65535 << QByteArray("GRAYSCALE") << int(QImage::Format_Grayscale16);
    QTest::newRow("16-bit grey with alpha")
        << 2 << 65535 << QByteArray("GRAYSCALE_ALPHA") << int(QImage::Format_RGBA64);
    QTest::newRow("16-bit RGB, as video of more than 8 bits")
        << 3 << 65535 << QByteArray("RGB") << int(QImage::Format_RGBX64);
    QTest::newRow("16-bit RGB with alpha") << 4 << 65535 << QByteArray("RGB_ALPHA") << int(QImage::Format_RGBA64);
}

void TestFrameStream::kindsOfPicture()
{
    QFETCH(int, depth);
    QFETCH(int, maxValue);
    QFETCH(QByteArray, tupleType);
    QFETCH(int, expectedFormat);

    // An odd width: 3-byte rows are padded in a picture, so they cannot be
    // copied as one block.
    const int width = 5;
    const int height = 3;
    const bool wide = maxValue > 255;
    // pamHeader gives the header. Samples follow row by row, channel by channel.
    QByteArray stream = pamHeader(width, height, depth, maxValue, tupleType.constData());
    QList<QRgba64> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            quint16 values[4];
            for (int c = 0; c < depth; ++c) {
                const int seed = x * 7 + y * 31 + c * 101;
                // For x 1, y 0 and channel 0 the seed is 7. That gives the 8-bit sample 91, or the
                // sample 1 when the maximum is 1.
                const quint16 value = maxValue == 1 ? quint16(seed % 2)
                                      : wide        ? quint16((seed * 977 + 12345) % 65536)
                                                    : quint16((seed * 13) % 256);
                values[c] = value;
                // Two-byte samples go most significant byte first, as PAM stores them.
                if (wide)
                    stream.append(char(value >> 8)).append(char(value & 0xff));
                else
                    stream.append(char(value));
            }
            // In 16 bits, as a picture shows it.
            const auto full = [&](quint16 value) {
                // An 8-bit sample is widened by 257, so 91 becomes 23387 and 255 becomes 65535. In
                // black and white, 1 becomes 65535.
                return maxValue == 1 ? quint16(value ? 65535 : 0) : wide ? value : quint16(value * 257);
            };
            const bool grey = depth <= 2;
            const bool alpha = depth == 2 || depth == 4;
            // Grey repeats its one value in all three colour channels. Alpha is the last channel
            // when there is one, and fully opaque otherwise.
            expected.append(QRgba64::fromRgba64(full(values[0]), full(values[grey ? 0 : 1]), full(values[grey ? 0 : 2]),
                                                alpha ? full(values[depth - 1]) : 65535));
        }
    }

    // The stream goes in one piece, so only the conversion is under test here.
    const ReadResult result = readInPieces(stream, stream.size());
    QVERIFY2(!result.failed, qPrintable(result.errorText));
    QCOMPARE(result.frames.size(), 1);
    const QImage frame = result.frames.first();
    QCOMPARE(int(frame.format()), expectedFormat);
    // Only depth-2 frames carry the grey-with-alpha mark.
    QCOMPARE(isMarkedGreyWithAlpha(frame), depth == 2);
    QCOMPARE(frame.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(frame.pixelColor(x, y).rgba64(), expected.at(y * width + x));
    QVERIFY(result.atBoundary);
}

void TestFrameStream::framesSplitAnywhereArriveWhole_data()
{
    QTest::addColumn<qsizetype>("piece");

    QTest::newRow("one byte at a time") << qsizetype(1);
    QTest::newRow("two bytes at a time") << qsizetype(2);
    QTest::newRow("seven bytes at a time") << qsizetype(7);
    QTest::newRow("pieces longer than a header") << qsizetype(100);
    QTest::newRow("the whole stream at once") << qsizetype(1 << 20);
}

// Every frame must arrive whole and equal to its source however the bytes are cut, with pieces
// from one byte up to larger than the stream.
void TestFrameStream::framesSplitAnywhereArriveWhole()
{
    QFETCH(qsizetype, piece);

    // The size changes in the middle of the stream, and changes back.
    const QList<QImage> images = {patternImage(6, 4, 1), patternImage(6, 4, 2), patternImage(9, 5, 3),
                                  patternImage(3, 7, 4), patternImage(6, 4, 5)};
    const ReadResult result = readInPieces(pamStream(images), piece);

    QVERIFY2(!result.failed, qPrintable(result.errorText));
    QCOMPARE(result.frames.size(), images.size());
    for (int i = 0; i < images.size(); ++i)
        QCOMPARE(result.frames.at(i), images.at(i));
    // framesRead counts every completed frame, five here.
    QCOMPARE(result.framesRead, int(images.size()));
    QVERIFY(result.atBoundary);
}

void TestFrameStream::framesHeldByTheCallerKeepTheirPixels()
{
    // The reader reuses pictures nobody holds; those a caller holds (the
    // reference, a slide not yet written) must never be written over.
    QList<QImage> images;
    for (int i = 0; i < 12; ++i)
        images.append(patternImage(8, 6, i));

    FrameStreamReader reader;
    QList<QImage> held;
    QVERIFY(readEachFrame(&reader, pamStream(images), [&](const QImage &frame) {
        // framesRead already counts the frame being handed over. So frames 1, 2, 4, 7 and 10 are
        // held, which are indices 0, 1, 3, 6 and 9 of the sources.
        if (reader.framesRead % 3 == 1 || reader.framesRead == 2)
            held.append(frame);
    }));
    QCOMPARE(reader.framesRead, 12);
    QCOMPARE(held.size(), 5);
    QCOMPARE(held.at(0), images.at(0));
    QCOMPARE(held.at(1), images.at(1));
    QCOMPARE(held.at(2), images.at(3));
    QCOMPARE(held.at(3), images.at(6));
    QCOMPARE(held.at(4), images.at(9));
}

// With 31 frames held at a time, 100 frames let 69 go.
void TestFrameStream::framesHeldForManyFramesAreReusedOnceLetGo()
{
    // Robust mode holds each frame until 31 more have come. The reader must
    // then reuse the pictures let go rather than take fresh memory for every
    // frame, and never write over one still held.
    constexpr int holdFrames = 31;
    QList<QImage> images;
    for (int i = 0; i < 100; ++i)
        images.append(patternImage(8, 6, i));

    FrameStreamReader reader;
    QList<QImage> held;
    int letGo = 0;
    QList<int> overwritten; // frames whose pixels changed while they were held
    QSet<qint64> pictures; // the pictures handed out, by the serial number of their data
    QVERIFY(readEachFrame(&reader, pamStream(images), [&](const QImage &frame) {
        // Shifting away the low 32 bits makes two handouts of the same reused data count as one
        // picture.
        pictures.insert(frame.cacheKey() >> 32);
        held.append(frame);
        // Compared as it is let go (and no longer held here, so that the
        // reader may take it back).
        if (held.size() > holdFrames) {
            if (held.takeFirst() != images.at(letGo))
                overwritten.append(letGo);
            ++letGo;
        }
    }));
    // Frames 0 to 68 were let go and each was compared with its source.
    QCOMPARE(letGo, 100 - holdFrames);
    QCOMPARE(overwritten, QList<int>());
    QCOMPARE(reader.framesRead, 100);
    // The frames held, and the one being read.
    QCOMPARE(pictures.size(), holdFrames + 1);
}

// Each row is a bad stream, the number of good frames before the fault, and the exact error, which
// names the frame counted from 1.
void TestFrameStream::badStreamsNameTheFrame_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("goodFrames");
    QTest::addColumn<QString>("expectedError");

    const QByteArray good = pamFrame(patternImage(4, 3, 1));
    const QString header1 = u"Unreadable frame header at frame 1"_s;

    // Every case up to the last gets the same header error for frame 1. This holds whether the
    // stream is not PAM at all or a P7 header breaks a rule.
    QTest::newRow("a PNG file instead of a frame") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 0 << header1;
    QTest::newRow("text instead of a frame") << QByteArray("frame=  12 fps=0.0\n") << 0 << header1;
    QTest::newRow("another picture after two good frames")
        << good + good + QByteArray("P6\n4 3\n255\n") << 2 << u"Unreadable frame header at frame 3"_s;
    QTest::newRow("an unknown header line")
        << QByteArray("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nCOLOUR red\nMAXVAL 255\nENDHDR\n") << 0 << header1;
    QTest::newRow("no width") << QByteArray("P7\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n") << 0 << header1;
    QTest::newRow("a width of 0") << pamHeader(0, 2, 3, 255, "RGB") << 0 << header1;
    QTest::newRow("a negative height") << pamHeader(2, -2, 3, 255, "RGB") << 0 << header1;
    QTest::newRow("a width that is no number")
        << QByteArray("P7\nWIDTH two\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nENDHDR\n") << 0 << header1;
    QTest::newRow("five channels") << pamHeader(2, 2, 5, 255, "RGB") << 0 << header1;
    QTest::newRow("samples up to 1023") << pamHeader(2, 2, 3, 1023, "RGB") << 0 << header1;
    QTest::newRow("black and white in three channels") << pamHeader(2, 2, 3, 1, "RGB") << 0 << header1;
    // 200 comment lines with no ENDHDR must end in a header error, not an endless wait for more
    // header.
    QTest::newRow("a header that never ends")
        << QByteArray("P7\n") + QByteArray("# a comment\n").repeated(200) << 0 << header1;
    // Four 16-bit channels at 2000000000 by 2000000000 pixels. The error names the frame number
    // and its size in pixels.
    QTest::newRow("a frame too large for any memory")
        << pamHeader(2000000000, 2000000000, 4, 65535, "RGB_ALPHA") << 0
        << u"Frame 1 of 2000000000x2000000000 pixels does not fit in memory"_s;
}

void TestFrameStream::badStreamsNameTheFrame()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, goodFrames);
    QFETCH(QString, expectedError);

    // Each bad stream is fed one byte at a time and then all at once, so the error must not depend
    // on where the bytes break.
    for (const qsizetype piece : {qsizetype(1), stream.size()}) {
        const ReadResult result = readInPieces(stream, piece);
        QVERIFY(result.failed);
        QCOMPARE(result.errorText, expectedError);
        QCOMPARE(result.frames.size(), goodFrames);
    }
}

void TestFrameStream::theStreamMayEndOnlyBetweenFrames()
{
    const QByteArray frame = pamFrame(patternImage(4, 3, 1));
    // Seven is the length of "ENDHDR\n", so headerSize is the byte count of one frame's header.
    const qsizetype headerSize = frame.indexOf("ENDHDR\n") + 7;

    // An empty stream counts as ending between frames.
    QVERIFY(readInPieces(QByteArray(), 1).atBoundary);
    QVERIFY(readInPieces(frame, 5).atBoundary);
    QVERIFY(readInPieces(frame + frame, 64).atBoundary);
    // The second frame is cut one and two bytes in, just before, at and after the end of its
    // header, and one byte short of its last sample. None of these is an error yet and the first
    // frame still arrives, but the stream is not at a boundary.
    for (const qsizetype cut :
         {qsizetype(1), qsizetype(2), headerSize - 1, headerSize, headerSize + 1, frame.size() - 1}) {
        const ReadResult result = readInPieces(frame + frame.left(cut), 3);
        QVERIFY2(!result.failed, qPrintable(result.errorText));
        QCOMPARE(result.frames.size(), 1);
        QVERIFY2(!result.atBoundary, qPrintable(u"cut after %1 bytes"_s.arg(cut)));
    }
}

QTEST_GUILESS_MAIN(TestFrameStream)
#include "tst_framestream.moc"
