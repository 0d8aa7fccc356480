#include "probe.h"

#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

class TestProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase();
    void readsTheAnswer_data();
    void readsTheAnswer();
    void refusesTheAnswer_data();
    void refusesTheAnswer();
    void passesTheExactArguments_data();
    void passesTheExactArguments();
    void reportsANonZeroExitWithItsErrorOutput();
    void reportsACrash();
    void reportsAMissingProgram();
    void needsATargetAndStartsNothingWithout();

private:
    QTemporaryDir temp;
    // The tools this process's children find, for the span of one test.
    ScopedTools tools;
    // There is one log path for the test object, and init removes the file so each test sees only
    // its own calls.
    QString logPath() const { return temp.filePath(u"ffprobe.log"_s); }
};

void TestProbe::init()
{
    QVERIFY(temp.isValid());
    QFile::remove(logPath());
    tools.use(standinEnvironment());
}

// Each test starts from the environment the test program was given.
void TestProbe::cleanup()
{
    tools.release();
}

void TestProbe::cleanupTestCase()
{
    // Releasing once more after the last test leaves the program with the environment it was
    // given.
    tools.release();
}

void TestProbe::readsTheAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("sampleRate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("sampleFormat");

    // Fields come from the first non-blank line, split on commas and trimmed, and further fields
    // or lines are ignored. Two fields are the rate and channels. With three, the sample format
    // comes first and is returned as written, even an unknown one.
    QTest::newRow("plain answer") << u"44100,2\n"_s << qint64(44100) << 2 << QString();
    QTest::newRow("white space around the fields") << u"  44100 , 2  \n"_s << qint64(44100) << 2 << QString();
    QTest::newRow("carriage return at the end") << u"44100,2\r\n"_s << qint64(44100) << 2 << QString();
    QTest::newRow("an extra field is ignored") << u"44100,2,extra\n"_s << qint64(44100) << 2 << QString();
    QTest::newRow("a second line is ignored") << u"44100,2\n48000,6\n"_s << qint64(44100) << 2 << QString();
    QTest::newRow("empty lines before the answer") << u"\n\n48000,1\n"_s << qint64(48000) << 1 << QString();
    // A rate may be a fraction, so 88200/2 gives 44100. It is rounded with halves away from zero:
    // 22050.5 gives 22051. 0.3 becomes 0 and is not refused.
    QTest::newRow("a fraction") << u"88200/2,2"_s << qint64(44100) << 2 << QString();
    QTest::newRow("a fractional rate is rounded") << u"22050.4,1"_s << qint64(22050) << 1 << QString();
    QTest::newRow("a half is rounded away from zero") << u"22050.5,1"_s << qint64(22051) << 1 << QString();
    QTest::newRow("a tiny rate passes as zero") << u"0.3,1"_s << qint64(0) << 1 << QString();
    QTest::newRow("the sample format first, as ffprobe writes it")
        << u"fltp,44100,2\n"_s << qint64(44100) << 2 << u"fltp"_s;
    QTest::newRow("white space around the sample format") << u" s16 ,8000,1"_s << qint64(8000) << 1 << u"s16"_s;
    QTest::newRow("a sample format ffprobe does not know")
        << u"unknown,48000,1"_s << qint64(48000) << 1 << u"unknown"_s;
    QTest::newRow("a fraction after the sample format") << u"s32p,88200/2,6"_s << qint64(44100) << 6 << u"s32p"_s;
}

void TestProbe::readsTheAnswer()
{
    QFETCH(QString, answer);
    QFETCH(qint64, sampleRate);
    QFETCH(int, channels);
    QFETCH(QString, sampleFormat);

    qputenv("STANDIN_FFPROBE_STDOUT", answer.toUtf8());
    AudioInfo info;
    // Both outputs start as a marker. On success the error must stay untouched, while the format
    // is overwritten, with an empty string when the answer had only two fields.
    QString error = u"untouched"_s;
    QString format = u"untouched"_s;
    QVERIFY(probeAudio(u"talk.wav"_s, &info, &error, &format));
    QCOMPARE(info.sampleRate, sampleRate);
    QCOMPARE(info.channels, channels);
    QCOMPARE(format, sampleFormat);
    QCOMPARE(error, u"untouched"_s);
}

void TestProbe::refusesTheAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    // An answer with no non-blank line has its own message. Otherwise the message quotes the bad
    // field, or, when there are too few fields, the whole answer with its trailing line feed
    // trimmed.
    QTest::newRow("no answer") << u""_s << u"ffprobe did not return audio stream metadata"_s;
    QTest::newRow("only white space") << u" \n \n"_s << u"ffprobe did not return audio stream metadata"_s;
    QTest::newRow("one field") << u"44100"_s << u"Unable to parse ffprobe output: 44100"_s;
    QTest::newRow("one field on the first line, the whole answer quoted")
        << u"44100\n2\n"_s << u"Unable to parse ffprobe output: 44100\n2"_s;
    // A rate is refused when it is zero, negative, empty, not a number, infinite or too large for
    // a double, whether written plainly or as a fraction. Channels must be a positive whole
    // number.
    QTest::newRow("a fraction over zero") << u"44100/0,2"_s << u"Invalid sample rate reported by ffprobe: 44100/0"_s;
    QTest::newRow("not available") << u"N/A,2"_s << u"Invalid sample rate reported by ffprobe: N/A"_s;
    QTest::newRow("zero rate") << u"0,2"_s << u"Invalid sample rate reported by ffprobe: 0"_s;
    QTest::newRow("negative rate") << u"-8000,2"_s << u"Invalid sample rate reported by ffprobe: -8000"_s;
    QTest::newRow("empty rate") << u",2"_s << u"Invalid sample rate reported by ffprobe: "_s;
    QTest::newRow("an infinite rate") << u"inf,2"_s << u"Invalid sample rate reported by ffprobe: inf"_s;
    QTest::newRow("a rate too large for a double")
        << u"1e400,2"_s << u"Invalid sample rate reported by ffprobe: 1e400"_s;
    QTest::newRow("an infinite fraction")
        << u"1e300/1e-300,2"_s << u"Invalid sample rate reported by ffprobe: 1e300/1e-300"_s;
    QTest::newRow("a rate that is not a number") << u"nan,2"_s << u"Invalid sample rate reported by ffprobe: nan"_s;
    QTest::newRow("a fraction that is not a number") << u"0/0,2"_s << u"Invalid sample rate reported by ffprobe: 0/0"_s;
    QTest::newRow("zero channels") << u"44100,0"_s << u"Invalid channel count reported by ffprobe: 0"_s;
    QTest::newRow("channels in words") << u"44100,two"_s << u"Invalid channel count reported by ffprobe: two"_s;
    QTest::newRow("fractional channels") << u"44100,1.5"_s << u"Invalid channel count reported by ffprobe: 1.5"_s;
    // With two fields the first is read as the rate, so a leading sample format is reported as the
    // bad rate.
    QTest::newRow("a sample format and a rate, no channels")
        << u"fltp,44100"_s << u"Invalid sample rate reported by ffprobe: fltp"_s;
    QTest::newRow("a sample format, then channels in words")
        << u"fltp,44100,two"_s << u"Invalid channel count reported by ffprobe: two"_s;
}

void TestProbe::refusesTheAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);

    qputenv("STANDIN_FFPROBE_STDOUT", answer.toUtf8());
    AudioInfo info;
    // Sentinel values: a refused answer must leave info unchanged.
    info.sampleRate = 7;
    info.channels = 7;
    QString error;
    QVERIFY(!probeAudio(u"talk.wav"_s, &info, &error));
    QCOMPARE(error, message);
    QCOMPARE(info.sampleRate, qint64(7));
    QCOMPARE(info.channels, 7);
}

void TestProbe::passesTheExactArguments_data()
{
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("lastArgument");

    // Relative paths, including ones that look like a protocol or an option, get ./ in front so
    // ffprobe reads them as local files. Absolute paths pass unchanged.
    QTest::newRow("a relative path gets ./ in front")
        << u"rec/day 1/talk.final.mp3"_s << u"./rec/day 1/talk.final.mp3"_s;
    QTest::newRow("an absolute path stays as it is") << u"/rec/talk:1.wav"_s << u"/rec/talk:1.wav"_s;
    QTest::newRow("a name that looks like a protocol is made a plain file name")
        << u"pipe:x.wav"_s << u"./pipe:x.wav"_s;
    QTest::newRow("a path starting with a dash is made relative") << u"-talk.wav"_s << u"./-talk.wav"_s;
}

void TestProbe::passesTheExactArguments()
{
    QFETCH(QString, inputPath);
    QFETCH(QString, lastArgument);

    qputenv("STANDIN_FFPROBE_LOG", QFile::encodeName(logPath()));
    qputenv("STANDIN_FFPROBE_STDOUT", "8000,1");
    AudioInfo info;
    QVERIFY(probeAudio(inputPath, &info));
    const QList<QStringList> calls = recordedCalls(logPath());
    QCOMPARE(calls.size(), 1);
    // Only the first audio stream is queried, and its entries are printed as bare CSV without the
    // section name.
    const QStringList expected{u"-v"_s,  u"error"_s,         u"-select_streams"_s,
                               u"a:0"_s, u"-show_entries"_s, u"stream=sample_rate,channels,sample_fmt"_s,
                               u"-of"_s, u"csv=p=0"_s,       lastArgument};
    QCOMPARE(calls.first(), expected);
}

void TestProbe::reportsANonZeroExitWithItsErrorOutput()
{
    qputenv("STANDIN_FFPROBE_STDOUT", "44100,2");
    // A valid answer on standard output does not count when the exit code is non-zero. The error
    // output is trimmed into the message, and sampleRate stays 0.
    qputenv("STANDIN_FFPROBE_STDERR", "\n  talk.wav: Invalid data found when processing input \n\n");
    qputenv("STANDIN_FFPROBE_EXIT", "1");
    AudioInfo info;
    QString error;
    QVERIFY(!probeAudio(u"talk.wav"_s, &info, &error));
    QCOMPARE(error, u"ffprobe exited with code 1: talk.wav: Invalid data found when processing input"_s);
    QCOMPARE(info.sampleRate, qint64(0));
}

void TestProbe::reportsACrash()
{
    qputenv("STANDIN_FFPROBE_STDOUT", "44100,2");
    qputenv("STANDIN_FFPROBE_SIGNAL", "KILL");
    AudioInfo info;
    QString error;
    QVERIFY(!probeAudio(u"talk.wav"_s, &info, &error));
    QCOMPARE(error,
             u"ffprobe was killed by signal %1 (%2)"_s.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL))));
}

void TestProbe::reportsAMissingProgram()
{
    QTemporaryDir empty;
    // This environment points at an empty folder, so ffprobe cannot be found or started.
    tools.use(noToolsEnvironment(empty.path()));
    AudioInfo info;
    QString error;
    QVERIFY(!probeAudio(u"talk.wav"_s, &info, &error));
    // QProcess's own words for the same missing program.
    const ProgramResult reference = runProgram(u"ffprobe"_s, {});
    QVERIFY(!reference.started);
    QCOMPARE(error, u"Failed to start ffprobe: %1"_s.arg(reference.errorString));
    // This makes sure the reference text was not empty, so the comparison above checks real words.
    QVERIFY(error.size() > u"Failed to start ffprobe: "_s.size());
}

void TestProbe::needsATargetAndStartsNothingWithout()
{
    qputenv("STANDIN_FFPROBE_LOG", QFile::encodeName(logPath()));
    qputenv("STANDIN_FFPROBE_STDOUT", "44100,2");
    QString error = u"untouched"_s;
    QVERIFY(!probeAudio(u"talk.wav"_s, nullptr, &error));
    QCOMPARE(error, u"untouched"_s);
    QVERIFY(!QFile::exists(logPath()));
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
