// The server selector: items made from the list, the default choice, and the
// toast when the list cannot be read.
#include "app/netvane.h"
#include "httptestserver.h"
#include "widgets/combobox.h"
#include "widgets/toastwidget.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTranslator>

class NetvaneTestAccess
{
public:
    // The text is handed straight to the window's answer slot, as if its own request had returned
    // it.
    static void respond(Netvane &window, const QString &xml) { window.onResponseServerList(xml); }
    static QList<ServerInfo> serverList(const Netvane &window) { return window.serverList; }
};

class TstServerSelector : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fillsSelector_data();
    void fillsSelector();
    void failureKeepsPlaceholderAndToasts_data();
    void failureKeepsPlaceholderAndToasts();
    void failureKeepsPreviousList();
    void toastIsTranslated();

private:
    // The window's own request goes here and is never answered, so only the
    // answers a test hands over reach the selector.
    HttpTestServer m_silent;
};

namespace {

ComboBox *selector(Netvane &window)
{
    return window.findChild<ComboBox *>(QStringLiteral("comboBox_test_servers"));
}

QList<ToastWidget *> toasts(Netvane &window)
{
    return window.centralWidget()->findChildren<ToastWidget *>(QString(),
                                                               Qt::FindDirectChildrenOnly);
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList itemIds(const QComboBox *combo)
{
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        // A non-string id shows as "<not text>", so an id stored as a number fails the compare.
        ids << (data.type() == QVariant::String ? data.toString() : QStringLiteral("<not text>"));
    }
    return ids;
}

// This is the untranslated toast text shown when a list cannot be used.
const QString kParseFailed = QStringLiteral("解析线路列表失败，请重启程序后再试！");

} // namespace

void TstServerSelector::initTestCase()
{
    // These settings are made once for the whole class. Every window built later sends its own
    // request to this silent server.
    QVERIFY(m_silent.start());
    m_silent.setMode(HttpTestServer::Mode::Silent);
    qputenv("NETVANE_SETTINGS_URL", m_silent.url().toUtf8());
}

void TstServerSelector::fillsSelector_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("servers in document order")
        << R"(<settings><servers><server id="11" sponsor="Acme" country="Chile"/>
                  <server id="12" sponsor="联通" country="中国"/></servers></settings>)"
        << QStringList { "Acme-(Chile)", "联通-(中国)" } << QStringList { "11", "12" };
    // Without a sponsor the item text starts with the dash.
    QTest::newRow("no sponsor")
        << R"(<settings><servers><server id="3" country="Peru"/></servers></settings>)"
        << QStringList { "-(Peru)" } << QStringList { "3" };
    QTest::newRow("same id twice") << R"(<settings><servers><server id="4" sponsor="A" country="X"/>
                  <server id="4" sponsor="B" country="Y"/></servers></settings>)"
                                   << QStringList { "A-(X)", "B-(Y)" } << QStringList { "4", "4" };
    // Percent markers in attributes must come out exactly as written in the item text and the id.
    QTest::newRow("markers in names stay as written")
        << R"(<settings><servers><server id="%1" sponsor="50%2 off" country="%1"/></servers></settings>)"
        << QStringList { "50%2 off-(%1)" } << QStringList { "%1" };
    // An entry without an id still gets an item, with an empty string as its data.
    QTest::newRow("no id")
        << R"(<settings><servers><server sponsor="A" country="X"/></servers></settings>)"
        << QStringList { "A-(X)" } << QStringList { "" };
}

void TstServerSelector::fillsSelector()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ids);
    Netvane window;
    ComboBox *combo = selector(window);
    QVERIFY(combo);

    NetvaneTestAccess::respond(window, xml);
    QCOMPARE(itemTexts(combo), texts);
    QCOMPARE(itemIds(combo), ids);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentData(Qt::UserRole).toString(), ids.first());
    // Items carry no icon.
    QVERIFY(combo->itemIcon(0).isNull());
    // The stored server list has one entry per selector item.
    QCOMPARE(NetvaneTestAccess::serverList(window).size(), texts.size());
    QVERIFY(toasts(window).isEmpty());
}

void TstServerSelector::failureKeepsPlaceholderAndToasts_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("toastCount");
    // An empty string stands for a failed request.
    QTest::newRow("failed request") << QString() << 1;
    QTest::newRow("null and a line break") << "null\n" << 1;
    QTest::newRow("malformed") << "<settings><servers></settings>" << 1;
    // A readable document with no groups yields no servers and shows no toast.
    QTest::newRow("no servers listed") << "<settings/>" << 0;
}

void TstServerSelector::failureKeepsPlaceholderAndToasts()
{
    QFETCH(QString, xml);
    QFETCH(int, toastCount);
    Netvane window;
    ComboBox *combo = selector(window);
    const QStringList placeholder = itemTexts(combo);
    // A new window holds exactly one placeholder item.
    QCOMPARE(placeholder.size(), 1);

    NetvaneTestAccess::respond(window, xml);
    // Every row ends with an empty server list, whether the parse failed or simply found nothing.
    QVERIFY(NetvaneTestAccess::serverList(window).isEmpty());
    // Either way the current data is invalid, which reads as an empty id.
    QVERIFY(!combo->currentData(Qt::UserRole).isValid());
    QCOMPARE(combo->currentData(Qt::UserRole).toString(), QString());
    const QList<ToastWidget *> shown = toasts(window);
    QCOMPARE(shown.size(), toastCount);
    if (toastCount == 0) {
        // A readable but empty list clears the placeholder without a toast.
        QCOMPARE(combo->count(), 0);
        QCOMPARE(combo->currentIndex(), -1);
        return;
    }
    // After a failure the placeholder stays and stays selected.
    QCOMPARE(itemTexts(combo), placeholder);
    QCOMPARE(combo->currentIndex(), 0);
    ToastWidget *toast = shown.first();
    QVERIFY(toast->isVisibleTo(&window));
    QCOMPARE(toast->findChild<QLabel *>()->text(), kParseFailed);
    // The toast uses the red background from its style sheet.
    QVERIFY(toast->styleSheet().contains(QStringLiteral("background-color:#e25c59;")));
}

void TstServerSelector::failureKeepsPreviousList()
{
    Netvane window;
    ComboBox *combo = selector(window);
    NetvaneTestAccess::respond(
        window,
        R"(<settings><servers><server id="1" sponsor="A" country="X"/></servers></settings>)");
    // The unclosed document fails. The list from the first answer and its item survive, and one
    // toast appears.
    NetvaneTestAccess::respond(window, QStringLiteral("<settings>"));
    QCOMPARE(NetvaneTestAccess::serverList(window).size(), 1);
    QCOMPARE(NetvaneTestAccess::serverList(window).first().id, QStringLiteral("1"));
    QCOMPARE(itemTexts(combo), QStringList { "A-(X)" });
    QCOMPARE(toasts(window).size(), 1);
}

void TstServerSelector::toastIsTranslated()
{
    QTranslator english;
    // The English translation is installed before the window is built. Removing it after the toast
    // exists does not change the text the toast already shows.
    QVERIFY(english.load(QStringLiteral(":/Netvane/netvane_en.qm")));
    QApplication::installTranslator(&english);
    Netvane window;
    NetvaneTestAccess::respond(window, QString());
    QApplication::removeTranslator(&english);
    const QList<ToastWidget *> shown = toasts(window);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(
        shown.first()->findChild<QLabel *>()->text(),
        QStringLiteral("Failed to parse the line list, please restart the program and try again"));
}

QTEST_MAIN(TstServerSelector)
#include "tst_serverselector.moc"
