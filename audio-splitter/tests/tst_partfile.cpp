/*
 * Exercises the low-level file helpers used for part files, working through raw POSIX descriptors
 * in one shared QTemporaryDir. Names from temporaryName are checked against isTemporaryName. Bytes
 * are moved inside one file and appended from a range of another, and each expected result is
 * rebuilt from the same patternBytes input. Two tests put a symbolic link where a file is to go,
 * and show that createFreshFile and commitFile replace the link rather than write through it to
 * its target.
 */
#include "partfile.h"

#include "files.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestPartFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesTemporaryFiles_data();
    void namesTemporaryFiles();
    void movesBytesWithinAFile_data();
    void movesBytesWithinAFile();
    void appendsARangeOfAnotherFile_data();
    void appendsARangeOfAnotherFile();
    void createsAFreshFileInPlaceOfALink();
    void commitsByRenamingOverALink();

private:
    // One directory serves the whole test object, and each test uses fixed names inside it, so the
    // rows of one data-driven test reuse the same file.
    QTemporaryDir temp;
};

void TestPartFile::namesTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");

    // Rows built with temporaryName must be recognized by isTemporaryName. The hand-written rows
    // show that a leading dot with a .tmp suffix is not enough, and that the form with no name
    // inside is refused too.
    QTest::newRow("a part") << temporaryName(u"part_001.wav"_s) << true;
    QTest::newRow("raw samples") << temporaryName(u"part_012.flac.raw"_s) << true;
    QTest::newRow("the part itself") << u"part_001.wav"_s << false;
    QTest::newRow("the lock file") << u".quorrin.lock"_s << false;
    QTest::newRow("a file of another program") << u".part_001.wav.tmp"_s << false;
    QTest::newRow("the bare pattern") << u".quorrin-.tmp"_s << false;
}

void TestPartFile::namesTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(isTemporaryName(name), temporary);
    // Temporary names are hidden files on POSIX systems.
    if (temporary)
        QVERIFY(name.startsWith(QLatin1Char('.')));
}

void TestPartFile::movesBytesWithinAFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("length");

    // A WAV part whose samples make room for the longer RF64 header.
    QTest::newRow("towards the end, overlapping, over several blocks")
        << qint64(3 << 20) << qint64(44) << qint64(80) << qint64((3 << 20) - 44);
    // The row above grows the 3145728-byte file by 36 bytes, to 3145764. This one ends the range
    // at 3145692, so the last 36 bytes keep their old contents and the size stays the same.
    QTest::newRow("towards the start, overlapping, over several blocks")
        << qint64(3 << 20) << qint64(80) << qint64(44) << qint64((3 << 20) - 80);
    // Here 0..400 overwrites 600..1000 with no overlap. The next row has from equal to to, so the
    // file must come out unchanged.
    QTest::newRow("apart") << qint64(1000) << qint64(0) << qint64(600) << qint64(400);
    QTest::newRow("nowhere") << qint64(1000) << qint64(10) << qint64(10) << qint64(990);
}

void TestPartFile::movesBytesWithinAFile()
{
    QFETCH(qint64, size);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, length);

    const QString path = temp.filePath(u"move"_s);
    const QByteArray original = patternBytes(size);
    QVERIFY(writeFile(path, original));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    // moveFileRange takes an open read-write descriptor, not a path.
    QVERIFY(moveFileRange(fd, from, to, length));
    ::close(fd);
    // The expectation is built separately: extend the array to the destination's end, then lay the
    // source slice over it. Every added byte is overwritten by the replace, and overlapping rows
    // need the source as it was before the move.
    QByteArray expected = original;
    if (to + length > expected.size())
        expected.resize(to + length);
    expected.replace(to, length, original.mid(from, length));
    QVERIFY(readFile(path) == expected);
}

void TestPartFile::appendsARangeOfAnotherFile_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");

    QTest::newRow("the tail of a part") << qint64(44 + 2 * 30000) << qint64(2 * 6001);
    QTest::newRow("more than a block") << qint64(44) << qint64((2 << 20) + 3);
    QTest::newRow("nothing") << qint64(100) << qint64(0);
}

void TestPartFile::appendsARangeOfAnotherFile()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);

    const QString fromPath = temp.filePath(u"from"_s);
    const QString toPath = temp.filePath(u"to"_s);
    // The source has 10 bytes past the range, so an append that overruns length would show. The
    // zero-length row must still succeed and append nothing.
    const QByteArray source = patternBytes(offset + length + 10);
    const QByteArray start = patternBytes(44, 3);
    QVERIFY(writeFile(fromPath, source));
    QVERIFY(writeFile(toPath, start));
    const int from = ::open(QFile::encodeName(fromPath).constData(), O_RDONLY);
    // O_APPEND means appendFileRange writes after the 44 bytes already in the destination.
    const int to = ::open(QFile::encodeName(toPath).constData(), O_WRONLY | O_APPEND);
    QVERIFY(from >= 0 && to >= 0);
    QVERIFY(appendFileRange(from, offset, length, to));
    ::close(from);
    ::close(to);
    QVERIFY(readFile(toPath) == start + source.mid(offset, length));
    // The source file must be left exactly as it was.
    QVERIFY(readFile(fromPath) == source);
}

void TestPartFile::createsAFreshFileInPlaceOfALink()
{
    const QString precious = temp.filePath(u"precious.txt"_s);
    QVERIFY(writeFile(precious, "keep me"));
    const QString path = temp.filePath(u".quorrin-part_001.wav.tmp"_s);
    // Before createFreshFile runs, the temporary name is a symbolic link to an unrelated file.
    QVERIFY(QFile::link(precious, path));
    const int fd = createFreshFile(path);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "RIFF", 4), ssize_t(4));
    ::close(fd);
    // A regular file has taken the link's place, and the link's target was never written.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readFile(path), QByteArray("RIFF"));
    QCOMPARE(readFile(precious), QByteArray("keep me"));
}

void TestPartFile::commitsByRenamingOverALink()
{
    const QString precious = temp.filePath(u"outside.txt"_s);
    QVERIFY(writeFile(precious, "keep me"));
    const QString part = temp.filePath(u"part_002.wav"_s);
    QVERIFY(QFile::link(precious, part));
    const QString hidden = temp.filePath(temporaryName(u"part_002.wav"_s));
    const int fd = createFreshFile(hidden);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "whole", 5), ssize_t(5));
    // commitFile gets both the open descriptor and the hidden path. It must leave the hidden name
    // gone and the part a regular file, while the outside file the link pointed to keeps its
    // bytes.
    QVERIFY(commitFile(fd, hidden, part));
    QVERIFY(!QFile::exists(hidden));
    QVERIFY(!QFileInfo(part).isSymLink());
    QCOMPARE(readFile(part), QByteArray("whole"));
    QCOMPARE(readFile(precious), QByteArray("keep me"));
    // syncFolder on the folder holding the renamed file must also succeed.
    QVERIFY(syncFolder(temp.path()));
}

QTEST_GUILESS_MAIN(TestPartFile)
#include "tst_partfile.moc"
