#include "files.h"
#include "media.h"
#include "support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The batch recipes of docs/archives.md, run exactly as printed there: each marked
// code block is handed to bash in a folder holding an archive with the names
// that catch a careless recipe (two keynote.mp4 in different folders, a suffix
// in capitals, a WAV and an MP3 of one name, an input that fails, the parts of
// a run by hand), with the programs of this build first on the search path.
// Then it runs again over its own results.

namespace {

// Writes bytes to a new file at path, its folder made first.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && writeFile(path, bytes);
}

// What a folder holds: every file and link by its path, with its bytes'
// hash, or "log" for logs, whose ffmpeg lines may differ from run to run.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = root.relativeFilePath(path);
        if (name.startsWith(u".parallel/"_s))
            continue;
        files.insert(name, name.endsWith(u".log"_s)
                               ? QByteArray("log")
                               : QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex());
    }
    return files;
}

QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

// What one program's recipes work on and make.
struct Batch
{
    QStringList good; // inputs that succeed, each with results unlike the others'
    QString failing; // the input that fails
    QString failure; // what the program says about it
    QString outputs; // the folder the recipes write into
    QString stale; // a file an earlier run with other settings could have left
    int pathColumn = 0; // the column of the timeline or listing that names a file
};

// A port on 127.0.0.1 that nothing listens on right now, or 0.
quint16 freePort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), length) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// An ssh server of the test's own, on 127.0.0.1 only, with a throwaway host
// key, a throwaway key of the user that runs the tests, and its sessions'
// search path set to hold the programs of this build (as a machine with the
// package installed would have them). ssh reaches it with the settings of
// clientConfig. Stopped when it goes out of scope.
struct SshServer
{
    QString folder;
    QString clientConfig;
    QString log;
    QProcess process;

    ~SshServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    }
};

bool makeKey(const QString &path, QString *why)
{
    const ProgramResult made = runProgram(u"ssh-keygen"_s, {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(), u"-C"_s,
                                                            u"talk-tools test"_s, u"-f"_s, path});
    if (made.exitStatus == QProcess::NormalExit && made.exitCode == 0)
        return true;
    *why = u"ssh-keygen failed: "_s + QString::fromUtf8(made.err) + made.errorString;
    return false;
}

// Starts server in folder with the programs' folders on its sessions' search
// path. False with why when there is no sshd, or it does not come to listen.
bool startSshServer(SshServer *server, const QString &folder, const QStringList &programFolders, QString *why)
{
    const QString sshd = QStandardPaths::findExecutable(u"sshd"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s});
    if (sshd.isEmpty() || QStandardPaths::findExecutable(u"ssh"_s).isEmpty()) {
        *why = u"sshd or ssh is not installed; scripts/setup.sh installs openssh-server and openssh-client"_s;
        return false;
    }
    // sshd started by root insists on its own empty folder for its
    // unprivileged part, which its service makes when it starts.
    if (::geteuid() == 0 && !QDir().mkpath(u"/run/sshd"_s)) {
        *why = u"/run/sshd cannot be made"_s;
        return false;
    }
    const QDir dir(folder);
    server->folder = folder;
    server->clientConfig = dir.filePath(u"ssh_config"_s);
    server->log = dir.filePath(u"sshd.log"_s);
    if (!makeKey(dir.filePath(u"host_key"_s), why) || !makeKey(dir.filePath(u"user_key"_s), why))
        return false;
    const QByteArray userKey = readFile(dir.filePath(u"user_key.pub"_s));
    const QByteArray hostKey = readFile(dir.filePath(u"host_key.pub"_s)).split(' ').mid(0, 2).join(' ');
    const quint16 port = freePort();
    if (port == 0) {
        *why = u"no free port on 127.0.0.1"_s;
        return false;
    }
    const QByteArray where = dir.absolutePath().toUtf8();
    const QByteArray serverConfig = "ListenAddress 127.0.0.1\nPort " + QByteArray::number(port) + "\nHostKey " + where
                                    + "/host_key\nPidFile " + where + "/sshd.pid\nAuthorizedKeysFile " + where
                                    + "/authorized_keys\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                      "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                      "SetEnv PATH="
                                    + programFolders.join(u':').toUtf8() + ":/usr/local/bin:/usr/bin:/bin\n";
    const QByteArray clientConfig = "Host 127.0.0.1\n    Port " + QByteArray::number(port) + "\n    IdentityFile "
                                    + where + "/user_key\n    IdentitiesOnly yes\n    UserKnownHostsFile " + where
                                    + "/known_hosts\n    StrictHostKeyChecking yes\n    BatchMode yes\n"
                                      "    LogLevel ERROR\n";
    if (!writeFile(dir.filePath(u"authorized_keys"_s), userKey)
        || !writeFile(dir.filePath(u"known_hosts"_s), "[127.0.0.1]:" + QByteArray::number(port) + ' ' + hostKey + '\n')
        || !writeFile(dir.filePath(u"sshd_config"_s), serverConfig) || !writeFile(server->clientConfig, clientConfig)) {
        *why = u"the ssh settings cannot be written"_s;
        return false;
    }
    ProgramSetup setup;
    setup.timeout = 20000;
    if (!startProgram(&server->process, sshd, {u"-D"_s, u"-E"_s, server->log, u"-f"_s, dir.filePath(u"sshd_config"_s)},
                      setup)) {
        *why = u"sshd did not start"_s;
        return false;
    }
    const QByteArray listening = "Server listening on 127.0.0.1 port " + QByteArray::number(port);
    if (!QTest::qWaitFor([&] { return readFile(server->log).contains(listening); }, 20000)) {
        *why = u"sshd does not listen: "_s + QString::fromUtf8(readFile(server->log));
        return false;
    }
    return true;
}

Batch batchOf(const QString &program)
{
    if (program == u"tessary"_s)
        return {{u"talks/a/keynote.mp4"_s, u"talks/b/keynote.mp4"_s, u"talks/c/KEYNOTE.MP4"_s},
                u"talks/d/broken.mp4"_s,
                u"ffmpeg failed: "_s,
                u"slides/"_s,
                u"slides/talks/a/keynote.mp4/slide_0099.png"_s,
                1};
    if (program == u"quorrin"_s)
        return {{u"recordings/a/keynote.wav"_s, u"recordings/b/keynote.wav"_s, u"recordings/b/KEYNOTE.MP3"_s},
                u"recordings/d/broken.wav"_s,
                u"Failed to read audio properties: "_s,
                u"parts/"_s,
                u"parts/recordings/a/keynote.wav/part_099.wav"_s,
                0};
    return {{u"transcripts/a/keynote.txt"_s, u"transcripts/b/keynote.txt"_s, u"transcripts/c/KEYNOTE.TXT"_s},
            u"transcripts/d/missing.txt"_s,
            u"Error reading input file: "_s,
            u"subtitles/"_s,
            QString(),
            0};
}

} // namespace

class TestRecipes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyShellBlockOfTheArchivePageIsARecipe();
    void recipeIsSafeToRunAgain_data();
    void recipeIsSafeToRunAgain();

private:
    ProgramResult runRecipe(const QString &recipe, const QString &folder, const QString &sshConfig);
    void checkResults(const QString &program, const QString &folder, const ProgramResult &run, int exitCode);

    QTemporaryDir m_work;
    QString m_archive; // the inputs, copied afresh for every recipe
    QMap<QString, QString> m_recipes; // name -> code
    QStringList m_shellBlocks; // first lines of the section's sh blocks, marked or not
};

void TestRecipes::initTestCase()
{
    QVERIFY(m_work.isValid());

    // The marked blocks: an HTML comment, invisible on the rendered page,
    // right before the fence.
    const QStringList page =
        QString::fromUtf8(readFile(QString::fromUtf8(SOURCE_DIR "/docs/archives.md"))).split(u'\n');
    QVERIFY2(page.size() > 1, "docs/archives.md is missing");
    const QRegularExpression marker(u"^<!-- recipe: (\\S+) -->$"_s);
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page.at(i) != u"```sh"_s)
            continue;
        m_shellBlocks.append(page.value(i + 1));
        const QRegularExpressionMatch match = marker.match(page.value(i - 1));
        QStringList code;
        qsizetype j = i + 1;
        for (; j < page.size() && page.at(j) != u"```"_s; ++j)
            code.append(page.at(j));
        QVERIFY2(j < page.size(), "a code block of docs/archives.md is not closed");
        if (match.hasMatch()) {
            QVERIFY2(!m_recipes.contains(match.captured(1)), qPrintable(match.captured(1)));
            m_recipes.insert(match.captured(1), code.join(u'\n') + u'\n');
            m_shellBlocks.removeLast();
        }
        i = j;
    }

    SKIP_WITHOUT_MEDIA_TOOLS();
    m_archive = m_work.filePath(u"archive"_s);
    for (const char *folder :
         {"talks/a", "talks/b", "talks/c", "recordings/a", "recordings/b", "recordings/e/talk_parts"})
        QVERIFY(QDir(m_archive).mkpath(QString::fromLatin1(folder)));
    QString log;
    const QString talks = m_archive + u"/talks/"_s;
    // Slides of different counts, so that one talk's results in another's
    // folder would show.
    QVERIFY2(makeColourVideo(talks + u"a/keynote.mp4"_s, {u"red"_s, u"blue"_s}, 1, u"64x48"_s, &log), qPrintable(log));
    QVERIFY2(makeColourVideo(talks + u"b/keynote.mp4"_s, {u"red"_s, u"green"_s, u"blue"_s}, 1, u"64x48"_s, &log),
             qPrintable(log));
    QVERIFY2(
        makeColourVideo(talks + u"c/KEYNOTE.MP4"_s, {u"white"_s, u"black"_s, u"red"_s, u"blue"_s}, 1, u"64x48"_s, &log),
        qPrintable(log));
    QVERIFY(writeNewFile(talks + u"d/broken.mp4"_s, "not a video\n"));

    // Recordings of different lengths; a WAV and an MP3 of one name side by
    // side, the MP3's suffix in capitals; the parts of a run by hand, which no
    // recipe may split again.
    const QString recordings = m_archive + u"/recordings/"_s;
    QVERIFY2(makeTone(recordings + u"a/keynote.wav"_s, 0.5, 8000, 1, &log), qPrintable(log));
    QVERIFY2(makeTone(recordings + u"b/keynote.wav"_s, 1, 8000, 1, &log), qPrintable(log));
    QVERIFY2(makeTone(recordings + u"b/KEYNOTE.MP3"_s, 1.5, 8000, 1, &log), qPrintable(log));
    QVERIFY2(makeTone(recordings + u"e/talk_parts/part_001.wav"_s, 0.5, 8000, 1, &log), qPrintable(log));
    QVERIFY(writeNewFile(recordings + u"d/broken.wav"_s, "not a recording\n"));

    // Transcripts with their own cue texts; one whose file has gone (a
    // dangling link), which lindrow cannot read.
    const QString transcripts = m_archive + u"/transcripts/"_s;
    for (const char *name : {"a/keynote.txt", "b/keynote.txt", "c/KEYNOTE.TXT"}) {
        QVERIFY(writeNewFile(transcripts + QString::fromLatin1(name),
                             QByteArray("00:00:01:00 - 00:00:02:00\nSaid in ") + name + "\n"));
    }
    QVERIFY(QDir().mkpath(transcripts + u"d"_s));
    QVERIFY(QFile::link(u"gone.txt"_s, transcripts + u"d/missing.txt"_s));
}

void TestRecipes::everyShellBlockOfTheArchivePageIsARecipe()
{
    // A new recipe without a marker would go untested.
    QCOMPARE(m_shellBlocks, QStringList());
    QCOMPARE(m_recipes.keys(),
             QStringList({u"lindrow-parallel"_s, u"lindrow-xargs"_s, u"quorrin-parallel"_s, u"quorrin-xargs"_s,
                          u"tessary-machines"_s, u"tessary-parallel"_s, u"tessary-xargs"_s}));
}

QStringList programFolders()
{
    QStringList folders;
    for (const char *program : {TESSARY_BIN, QUORRIN_BIN, LINDROW_BIN})
        folders.append(QFileInfo(QString::fromUtf8(program)).absolutePath());
    return folders;
}

ProgramResult TestRecipes::runRecipe(const QString &recipe, const QString &folder, const QString &sshConfig)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, (programFolders() + QStringList{environment.value(u"PATH"_s)}).join(u':'));
    // GNU parallel keeps its files under the home folder.
    environment.insert(u"HOME"_s, folder);
    // How GNU parallel starts ssh: here with the test server's settings.
    if (!sshConfig.isEmpty())
        environment.insert(u"PARALLEL_SSH"_s, u"ssh -F "_s + sshConfig);

    ProgramSetup setup;
    setup.workingDirectory = folder;
    setup.environment = environment;
    setup.timeout = 120000;
    return runProgram(u"bash"_s, {u"--noprofile"_s, u"--norc"_s, u"-c"_s, recipe}, setup);
}

void TestRecipes::recipeIsSafeToRunAgain_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("needsParallel");
    QTest::addColumn<bool>("throughSsh"); // the machines file names a server reached with ssh

    // xargs ends with 123 when a command failed; GNU parallel with the number
    // of failed commands.
    QTest::newRow("tessary with xargs") << u"tessary-xargs"_s << u"tessary"_s << 123 << false << false;
    QTest::newRow("quorrin with xargs") << u"quorrin-xargs"_s << u"quorrin"_s << 123 << false << false;
    QTest::newRow("lindrow with xargs") << u"lindrow-xargs"_s << u"lindrow"_s << 123 << false << false;
    QTest::newRow("tessary with GNU parallel") << u"tessary-parallel"_s << u"tessary"_s << 1 << true << false;
    QTest::newRow("quorrin with GNU parallel") << u"quorrin-parallel"_s << u"quorrin"_s << 1 << true << false;
    QTest::newRow("lindrow with GNU parallel") << u"lindrow-parallel"_s << u"lindrow"_s << 1 << true << false;
    QTest::newRow("tessary on the machines of a login file, here only this one")
        << u"tessary-machines"_s << u"tessary"_s << 1 << true << false;
    QTest::newRow("tessary on the machines of a login file, here one reached through ssh")
        << u"tessary-machines"_s << u"tessary"_s << 1 << true << true;
}

void TestRecipes::checkResults(const QString &program, const QString &folder, const ProgramResult &run, int exitCode)
{
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    const Batch batch = batchOf(program);
    const QDir root(folder);

    // The one failure is named on standard error, with its log, and nothing
    // else is printed there.
    const QString failedLog = batch.outputs + batch.failing + u".log"_s;
    QCOMPARE(QString::fromUtf8(run.err), u"%1 failed on %2, see %3\n"_s.arg(program, batch.failing, failedLog));
    const QString failure = QString::fromUtf8(readFile(root.filePath(failedLog)));
    QVERIFY2(failure.contains(batch.failure), qPrintable(failure));

    // Exactly the inputs were run, each once: one log each, and none for
    // anything else (such as the parts of a run by hand).
    QStringList logs;
    QDirIterator it(root.filePath(batch.outputs), {u"*.log"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        logs.append(root.relativeFilePath(it.next()));
    logs.sort();
    QStringList expectedLogs;
    for (const QString &input : batch.good + QStringList{batch.failing})
        expectedLogs.append(batch.outputs + input + u".log"_s);
    expectedLogs.sort();
    QCOMPARE(logs, expectedLogs);

    // Every other input has its own results.
    QSet<QString> distinct;
    for (const QString &input : batch.good) {
        const QString out = batch.outputs + input;
        if (program == u"lindrow"_s) {
            const QString vtt = QString::fromUtf8(readFile(root.filePath(out + u".vtt"_s)));
            QCOMPARE(vtt, u"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>Said in %1\n\n"_s.arg(
                              input.section(u'/', 1)));
            distinct.insert(vtt);
            continue;
        }
        // The timeline or listing names the files of the input's own folder,
        // and that folder holds exactly those.
        const QStringList entries = lines(readFile(root.filePath(out + u".txt"_s)));
        QVERIFY2(!entries.isEmpty(), qPrintable(out));
        QStringList named;
        for (const QString &entry : entries)
            named.append(entry.section(u'\t', batch.pathColumn, batch.pathColumn));
        QStringList held = QDir(root.filePath(out)).entryList(QDir::Files, QDir::Name);
        for (QString &name : held)
            name.prepend(out + u'/');
        QCOMPARE(named, held);
        // tessary: the number of slides; quorrin: where the last part ends.
        distinct.insert(program == u"tessary"_s ? QString::number(entries.size()) : entries.last().section(u'\t', 1));
    }
    // Different inputs give different results, so a shared folder would show.
    QCOMPARE(distinct.size(), batch.good.size());
}

void TestRecipes::recipeIsSafeToRunAgain()
{
    QFETCH(QString, recipe);
    QFETCH(QString, program);
    QFETCH(int, exitCode);
    QFETCH(bool, needsParallel);
    QFETCH(bool, throughSsh);

    SKIP_WITHOUT_MEDIA_TOOLS();
    if (needsParallel && QStandardPaths::findExecutable(u"parallel"_s).isEmpty())
        QSKIP("GNU parallel is not installed; scripts/setup.sh installs it");
    QVERIFY2(m_recipes.contains(recipe), qPrintable(u"docs/archives.md has no recipe "_s + recipe));

    const QString folder = m_work.filePath(recipe + (throughSsh ? u"-ssh"_s : QString()));
    const QDir root(folder);
    const ProgramResult copy = runProgram(u"cp"_s, {u"-a"_s, m_archive, folder});
    QCOMPARE(copy.exitStatus, QProcess::NormalExit);
    QCOMPARE(copy.exitCode, 0);
    // The machines file: this machine itself (":", without ssh), or the
    // test's own ssh server, reached as another machine would be.
    QTemporaryDir sshFolder;
    QVERIFY(sshFolder.isValid());
    SshServer server;
    if (throughSsh) {
        QString why;
        if (!startSshServer(&server, sshFolder.path(), programFolders(), &why))
            QSKIP(qPrintable(u"no ssh server of the test's own: "_s + why));
    }
    QVERIFY(writeNewFile(root.filePath(u"machines"_s), throughSsh ? "127.0.0.1\n" : ":\n"));
    const QMap<QString, QByteArray> inputs = snapshot(folder);

    const ProgramResult first = runRecipe(m_recipes.value(recipe), folder, server.clientConfig);
    checkResults(program, folder, first, exitCode);
    if (QTest::currentTestFailed())
        return;
    const QMap<QString, QByteArray> results = snapshot(folder);
    // The inputs are untouched, and everything new is in the output folder.
    const Batch batch = batchOf(program);
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        QCOMPARE(results.value(it.key()), it.value());
    for (const QString &name : results.keys())
        QVERIFY2(inputs.contains(name) || name.startsWith(batch.outputs), qPrintable(name));

    // A run that starts afresh leaves nothing of an earlier one.
    if (!batch.stale.isEmpty())
        QVERIFY(writeNewFile(root.filePath(batch.stale), "left over\n"));

    const ProgramResult second = runRecipe(m_recipes.value(recipe), folder, server.clientConfig);
    checkResults(program, folder, second, exitCode);
    QCOMPARE(snapshot(folder), results);
    // The jobs did go through the server: it let the test's key in.
    if (throughSsh)
        QVERIFY2(readFile(server.log).contains("Accepted publickey for "), readFile(server.log).constData());
}

QTEST_GUILESS_MAIN(TestRecipes)
#include "tst_recipes.moc"
