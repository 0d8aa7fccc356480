#include "duration.h"
#include "recordings.h"

#include "jsonvalidation.h"
#include "media.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// The listing as one JSON document: real runs of the binary on a recording
// with pauses, each document checked against the published schema and, part
// for part, against the text listing of the same run without --json.
class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void describesTheParts_data();
    void describesTheParts();

private:
    QTemporaryDir temp;
    QString recording;
};

void TestJson::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    // 12 s of tone at 8000 frames per second with three pauses of a second.
    recording = temp.filePath(u"talk.wav"_s);
    QVERIFY(makeRecording(recording, 96000, {{20000, 27999}, {44000, 51999}, {72000, 79999}}, 1,
                          {u"-c:a"_s, u"pcm_s16le"_s}));
}

void TestJson::describesTheParts_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("measure"); // of settings.quietLevel
    QTest::addColumn<QString>("format");
    QTest::addColumn<QJsonValue>("bitrate"); // settings.bitrate: null or bits per second
    QTest::addColumn<QJsonValue>("maxSize"); // settings.maxSize: null or bytes
    QTest::addColumn<double>("chosenFrom"); // settings.quietLevel.chosen.from: seconds, or -1 for none

    const QJsonValue none(QJsonValue::Null);
    const QStringList window{u"--max"_s, u"4s"_s, u"--tolerance"_s, u"2s"_s};
    // Without --quiet-level the measure is chosen from the audio before the
    // first part may end; the tone's pauses are digital silence.
    QTest::newRow("WAV parts at the default level") << window << u"sample"_s << u"wav"_s << none << none << 2.0;
    QTest::newRow("WAV parts at the per-frame level written out, nothing chosen")
        << window + QStringList{u"--quiet-level"_s, u"0.005"_s} << u"sample"_s << u"wav"_s << none << none << -1.0;
    QTest::newRow("FLAC parts at a level in decibels")
        << window + QStringList{u"--quiet-level"_s, u"-40dB"_s, u"--format"_s, u"flac"_s} << u"window"_s << u"flac"_s
        << none << none << -1.0;
    QTest::newRow("MP3 parts at the automatic level, under a size cap")
        << window + QStringList{u"--quiet-level"_s, u"auto"_s, u"--format"_s, u"mp3"_s, u"--max-size"_s, u"20k"_s}
        << u"auto"_s << u"mp3"_s << QJsonValue(64000) << QJsonValue(20000) << -1.0;
    QTest::newRow("Opus parts at a given bitrate, in the default folder")
        << QStringList{u"--max"_s,    u"5s"_s,   u"--tolerance"_s, u"1s"_s,
                       u"--format"_s, u"opus"_s, u"--bitrate"_s,   u"24k"_s}
        << u"sample"_s << u"opus"_s << QJsonValue(24000) << none << 4.0;
}

void TestJson::describesTheParts()
{
    QFETCH(QStringList, options);
    QFETCH(QString, measure);
    QFETCH(QString, format);
    QFETCH(QJsonValue, bitrate);
    QFETCH(QJsonValue, maxSize);
    QFETCH(double, chosenFrom);

    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    const bool namedFolder = !options.contains(u"--bitrate"_s);
    auto run = [&](const QString &folder, bool json) {
        ProgramSetup setup;
        setup.environment = realToolsEnvironment();
        QStringList arguments{u"--input"_s, recording};
        if (namedFolder)
            arguments += QStringList{u"--out"_s, folder};
        arguments += options;
        if (json)
            arguments.append(u"--json"_s);
        return runProgram(QString::fromUtf8(QUORRIN_BIN), arguments, setup);
    };
    const QString textFolder = temp.filePath(tag + u"-text"_s);
    const QString jsonFolder = temp.filePath(tag + u"-json"_s);
    const ProgramResult text = run(textFolder, false);
    QCOMPARE(text.exitCode, 0);
    if (!namedFolder)
        QVERIFY(QDir().rename(temp.filePath(u"talk_parts"_s), textFolder));
    const ProgramResult json = run(jsonFolder, true);
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.err, QByteArray());

    // One document and nothing else, valid against the schema.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QString invalid;
    QVERIFY2(validateJson(QString::fromUtf8(QUORRIN_SCHEMA), json.out, &invalid), qPrintable(invalid));

    const QJsonObject top = document.object();
    QCOMPARE(top.value(u"input"_s).toString(), recording);
    QCOMPARE(top.value(u"sampleRate"_s).toInteger(), qint64(8000));
    QCOMPARE(top.value(u"channels"_s).toInt(), 1);
    const QJsonObject settings = top.value(u"settings"_s).toObject();
    QCOMPARE(settings.value(u"out"_s).toString(),
             namedFolder ? jsonFolder : QFileInfo(recording).dir().filePath(u"talk_parts"_s));
    QCOMPARE(settings.value(u"format"_s).toString(), format);
    QCOMPARE(settings.value(u"bitrate"_s), bitrate);
    QCOMPARE(settings.value(u"maxSize"_s), maxSize);
    const QJsonObject level = settings.value(u"quietLevel"_s).toObject();
    QCOMPARE(level.value(u"measure"_s).toString(), measure);
    if (measure == u"window"_s)
        QVERIFY(qAbs(level.value(u"level"_s).toDouble() - std::pow(10.0, -40.0 / 20.0)) < 1e-12);
    if (measure == u"auto"_s)
        QVERIFY(level.value(u"lowestDecibels"_s).toInt() <= level.value(u"highestDecibels"_s).toInt());
    // How the measure was chosen, and only when it was: the first part may
    // end at max - tolerance; by then the windows silent to the per-frame
    // test are at least half of those the automatic level finds quiet (the
    // tone's pause from 2.5 s on is a second of digital silence).
    QCOMPARE(level.contains(u"chosen"_s), chosenFrom >= 0.0);
    if (chosenFrom >= 0.0) {
        const QJsonObject chosen = level.value(u"chosen"_s).toObject();
        QCOMPARE(chosen.value(u"from"_s).toDouble(), chosenFrom);
        const double silent = chosen.value(u"silentSeconds"_s).toDouble();
        const double quiet = chosen.value(u"quietSeconds"_s).toDouble();
        QVERIFY2(silent <= chosenFrom && quiet <= chosenFrom, qPrintable(u"%1 %2"_s.arg(silent).arg(quiet)));
        QVERIFY(quiet == 0.0 || 2.0 * silent >= quiet);
        QCOMPARE(silent > 0.0, chosenFrom > 2.5);
    }

    // Part for part what the text listing says, tiling the recording.
    const QStringList lines = QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts);
    const QJsonArray parts = top.value(u"parts"_s).toArray();
    QCOMPARE(parts.size(), lines.size());
    QVERIFY(parts.size() >= 2);
    qint64 next = 0;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QJsonObject part = parts.at(k).toObject();
        const qint64 first = part.value(u"firstFrame"_s).toInteger();
        const qint64 count = part.value(u"frameCount"_s).toInteger();
        const double start = part.value(u"start"_s).toDouble();
        const double end = part.value(u"end"_s).toDouble();
        QCOMPARE(first, next);
        next = first + count;
        QCOMPARE(start, double(first) / 8000.0);
        QCOMPARE(end, double(first + count) / 8000.0);
        const QString path = part.value(u"path"_s).toString();
        QCOMPARE(path, QDir(settings.value(u"out"_s).toString())
                           .filePath(u"part_%1.%2"_s.arg(k + 1, 3, 10, QLatin1Char('0')).arg(format)));
        QVERIFY(QFileInfo::exists(path));
        const QStringList fields = lines.at(k).split(u'\t');
        QCOMPARE(QFileInfo(fields.value(0)).fileName(), QFileInfo(path).fileName());
        QCOMPARE(fields.value(1), u"%1 - %2"_s.arg(formatDuration(start), formatDuration(end)));
    }
    QCOMPARE(next, qint64(96000));
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
