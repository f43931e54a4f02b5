// The window against the real back end: the zone's list arrives and every
// server listed in the back end's file for that zone is offered.
#include "app/netvane.h"
#include "servers/qhttpmanager.h"
#include "widgets/combobox.h"
#include "widgets/toastwidget.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

// Both tests run against a live back end that is set up outside the test. initTestCase() skips the
// whole class when its environment is missing.
class TstServerListBackend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowOffersEveryServerOfItsZone();
    void unknownZoneGivesEmptyString();
};

namespace {

// The selector contents the window should show, in file order: one display text and one id per
// server.
struct Expected
{
    QStringList texts;
    QStringList ids;
};

// The operator's list file read with a streaming reader, independently of
// the app's DOM parse: "server" elements inside "servers" groups.
Expected readListFile(const QString &path)
{
    Expected expected;
    QFile file(path);
    // An unreadable file gives empty lists. The size check in the test then fails.
    if (!file.open(QIODevice::ReadOnly))
        return expected;
    QXmlStreamReader xml(&file);
    // depth counts open elements: 1 is the document element, 2 its children, 3 their children.
    // inGroup is reset at every depth-2 start, so only children of a "servers" group are taken.
    int depth = 0;
    bool inGroup = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2)
                inGroup = xml.name() == QLatin1String("servers");
            // Every direct child of a group counts, whatever its tag. Elements nested deeper than
            // that are skipped.
            if (depth == 3 && inGroup) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // The text is sponsor, a dash, then the country in brackets. For example, sponsor
                // "Acme" and country "Chile" give "Acme-(Chile)".
                expected.texts << attributes.value(QLatin1String("sponsor")).toString() + "-("
                        + attributes.value(QLatin1String("country")).toString() + ")";
                expected.ids << attributes.value(QLatin1String("id")).toString();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return expected;
}

} // namespace

void TstServerListBackend::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("NETVANE_SETTINGS_URL")
        || qEnvironmentVariableIsEmpty("NETVANE_TEST_LIST_FILE"))
        QSKIP("run by ctest with the nginx_backend fixture");
}

void TstServerListBackend::windowOffersEveryServerOfItsZone()
{
    // The zone follows the system locale. The test first checks that the locale the runner put in
    // the environment really took effect.
    QCOMPARE(QLocale::system().name(), qEnvironmentVariable("NETVANE_TEST_SYSTEM_LOCALE"));
    const Expected expected = readListFile(qEnvironmentVariable("NETVANE_TEST_LIST_FILE"));
    // A list file with fewer than three servers fails here, before any window is built.
    QVERIFY(expected.ids.size() >= 3);

    Netvane window;
    auto *combo = window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
    // The window requests its list while it is being built. The retry waits until the answer has
    // filled the selector.
    QTRY_COMPARE(combo->count(), expected.ids.size());
    QStringList texts;
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
        ids << combo->itemData(i, Qt::UserRole).toString();
    }
    QCOMPARE(texts, expected.texts);
    QCOMPARE(ids, expected.ids);
    QCOMPARE(combo->currentIndex(), 0);
    // A successful load leaves no toast on the central widget.
    QVERIFY(window.centralWidget()->findChildren<ToastWidget *>().isEmpty());
}

void TstServerListBackend::unknownZoneGivesEmptyString()
{
    // The service answers "null" for a zone it does not serve.
    QHttpManager manager;
    QSignalSpy spy(&manager, &QHttpManager::responseServerList);
    // The test asks for a zone the service does not serve. The single answer comes back through
    // responseServerList as an empty string.
    manager.requestServerList(7);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QString());
}

QTEST_MAIN(TstServerListBackend)
#include "tst_serverlistbackend.moc"
