// A result that cannot be saved: the run still ends on its figures, the
// failure is logged, and every file that was already there stays as it
// was. The result is one the real engine wrote against a back end of the
// test's own; the rows replay it through a scripted engine so each needs
// no full run of its own.
#include "testbackend.h"
#include "testrun/netvanetestaccess.h"

#include "app/netvane.h"
#include "protocol/speedformat.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

const QByteArray kEarlier = R"({"type":"result","isp":"earlier"})";

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// Every path under the program's folder with a digest of its content: the
// whole of what a failed save could have touched.
QStringList snapshot()
{
    QStringList entries;
    const QString root = QCoreApplication::applicationDirPath();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString entry = path.mid(root.size());
        QFile file(path);
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            entry
                += QLatin1Char(' ')
                + QString::fromLatin1(
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        entries << entry;
    }
    entries.sort();
    return entries;
}

#ifdef Q_OS_UNIX
// Files of this process cannot grow past a few bytes, as on a full disk,
// while the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit a write fails with EFBIG instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        m_ok = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_previous);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_previous {};
    bool m_ok = false;
};
#endif

} // namespace

class TestResultFolder : public QObject
{
    Q_OBJECT
public:
    enum class Fault { FileForFolder, FolderForFile, DiskFull };
    Q_ENUM(Fault)

private slots:
    void initTestCase();
    void cleanup();
    void unsavedResult_data();
    void unsavedResult();

private:
    QTemporaryDir m_dir;
    QByteArray m_result;
};

void TestResultFolder::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("The scripted engine is a shell script.");
#endif
    QVERIFY(m_dir.isValid());
    TestBackend backend(TestBackend::portFromEnvironment(28500));
    QVERIFY2(backend.start(), qPrintable(backend.errorText()));

    // The embedded engine, with the window's arguments and short phases.
    const QString engine = m_dir.filePath(QStringLiteral("engine"));
    QVERIFY(copyEmbeddedEngine(engine));
    QProcess run;
    run.start(engine,
              { "-u", "bps", "-f", "json", "-p", "no", "--settings-url", backend.settingsUrl(),
                "--duration", "1", "--report-dir", m_dir.filePath(QStringLiteral("reports")) });
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
    m_result = lines.last();
    QCOMPARE(QJsonDocument::fromJson(m_result).object().value(QLatin1String("type")).toString(),
             QStringLiteral("result"));
}

void TestResultFolder::cleanup()
{
    QFileInfo folder(resultFolder());
    if (folder.isDir())
        QDir(resultFolder()).removeRecursively();
    else
        QFile::remove(resultFolder());
}

void TestResultFolder::unsavedResult_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("warning");

    QTest::newRow("a file where the folder should be")
        << Fault::FileForFolder << "^Couldn't open save file\\.$";
    QTest::newRow("a folder where today's file should be")
        << Fault::FolderForFile << "^Couldn't open save file\\.$";
#ifdef Q_OS_UNIX
    QTest::newRow("no room for the new file")
        << Fault::DiskFull << "^Couldn't save the test result to .*_result\\.json: ";
#endif
}

void TestResultFolder::unsavedResult()
{
    QFETCH(Fault, fault);
    QFETCH(QString, warning);

    const QDate today = QDate::currentDate();
    switch (fault) {
    case Fault::FileForFolder:
        QVERIFY(writeFile(resultFolder(), kEarlier));
        break;
    case Fault::FolderForFile:
        QVERIFY(QDir().mkpath(resultPath(today)));
        QVERIFY(writeFile(resultPath(today) + QStringLiteral("/inside"), kEarlier));
        QVERIFY(writeFile(resultPath(today.addDays(-1)), kEarlier));
        break;
    case Fault::DiskFull:
        // An earlier result of today, which the new one would replace.
        QVERIFY(QDir().mkpath(resultFolder()));
        QVERIFY(writeFile(resultPath(today), kEarlier));
        QVERIFY(writeFile(resultPath(today.addDays(-1)), kEarlier));
        break;
    }

    Netvane window;
    NetvaneTestAccess::ignoreServerListAnswers(window);
    NetvaneTestAccess::addServer(window, QStringLiteral("1"));
    const QString line = NetvaneTestAccess::tempPath(window) + QStringLiteral("/result-line");
    QVERIFY(writeFile(line, m_result + '\n'));
    QVERIFY(writeScript(engineCopyPath(window), "cat '" + line.toUtf8() + "'"));
    const QStringList before = snapshot();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    NetvaneTestAccess::click(window);
    QTRY_COMPARE_WITH_TIMEOUT(NetvaneTestAccess::sendMsgs(window).size(), 1, 10000);
    {
#ifdef Q_OS_UNIX
        // Set once the engine is running, so only the window's own writes
        // meet it; the message thread hands the result on two seconds later.
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == Fault::DiskFull) {
            limit = std::make_unique<FileSizeLimit>(8);
            QVERIFY(limit->ok());
        }
#endif
        QTRY_COMPARE_WITH_TIMEOUT(pages(window)->currentIndex(), 0, 20000);
    }

    // The figures of the result are on screen, with no toast.
    const QJsonObject result = QJsonDocument::fromJson(m_result).object();
    const auto bandwidth = [&](const char *phase) {
        return result.value(QLatin1String(phase))
            .toObject()
            .value(QLatin1String("bandwidth"))
            .toDouble();
    };
    QCOMPARE(label(window, "label_download_speed")->text(), speedText(bandwidth("download")));
    QCOMPARE(label(window, "label_upload_speed")->text(), speedText(bandwidth("upload")));
    QCOMPARE(label(window, "label_result_url")->text(),
             resultLink(result.value(QLatin1String("result"))
                            .toObject()
                            .value(QLatin1String("url"))
                            .toString()));
    QTRY_COMPARE(NetvaneTestAccess::process(window).state(), QProcess::NotRunning);
    QTest::qWait(500);
    QVERIFY(toastTexts(window).isEmpty());
    QCOMPARE(pages(window)->currentIndex(), 0);

    // Not a byte changed under the program's folder, and no temporary file
    // was left behind.
    QCOMPARE(snapshot(), before);
}

QTEST_MAIN(TestResultFolder)
#include "tst_resultfolder.moc"
