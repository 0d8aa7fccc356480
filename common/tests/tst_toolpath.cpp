/*
 * Checks toolPathArgument against a table of paths: every non-empty relative path, whatever it
 * looks like, gets "./" in front, while absolute and empty paths come back as given.
 */
#include "toolpath.h"

#include <QTest>

class TestToolPath : public QObject
{
    Q_OBJECT

private slots:
    void guardsEveryRelativePath_data();
    void guardsEveryRelativePath();
};

void TestToolPath::guardsEveryRelativePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("argument");

    // Names, paths and expected arguments are UTF-8 literals, so the non-ASCII row compares as the
    // same text.
    const auto row = [](const char *name, const char *path, const char *argument) {
        QTest::newRow(name) << QString::fromUtf8(path) << QString::fromUtf8(argument);
    };
    row("a plain file name gets ./ in front", "talk.wav", "./talk.wav");
    row("a name that looks like the pipe protocol stays a file", "pipe:x", "./pipe:x");
    row("a name that looks like the file protocol stays a file", "file:y", "./file:y");
    row("a name that looks like a network protocol stays a file", "http:w", "./http:w");
    row("a colon anywhere stays part of the name", "a:b", "./a:b");
    row("a time in the name stays part of it", "rec-2024-05-01T10:30.wav", "./rec-2024-05-01T10:30.wav");
    row("a bare time is a file name", "10:30", "./10:30");
    row("a leading dash is not an option", "-x", "./-x");
    // Prefixed, a lone dash can no longer be read as standard input.
    row("a lone dash is a file, not standard input", "-", "./-");
    row("a printf pattern is left to its caller", "%d", "./%d");
    row("a path into a subfolder is guarded at its start", "out/pipe:z/frame.png", "./out/pipe:z/frame.png");
    // No attempt is made to spot an existing "./": the prefix is added again and the path still
    // names the same file.
    row("a path already starting with ./ keeps meaning the same file", "./a:b", "././a:b");
    row("a path to the parent folder is guarded too", "../a:b", "./../a:b");
    row("unicode and spaces pass through", "Vortrag über Ü 1.wav", "./Vortrag über Ü 1.wav");
    // An absolute path is left alone even with a colon in it.
    row("an absolute path is already a plain file name", "/tmp/pipe:x.wav", "/tmp/pipe:x.wav");
    row("the root folder is absolute", "/", "/");
    row("an empty path stays empty", "", "");
}

void TestToolPath::guardsEveryRelativePath()
{
    QFETCH(QString, path);
    QFETCH(QString, argument);
    QCOMPARE(toolPathArgument(path), argument);
}

QTEST_GUILESS_MAIN(TestToolPath)
#include "tst_toolpath.moc"
