// Reading the server-list document: which elements become servers, which
// attributes fill which field, and what a failure leaves behind.
#include "servers/qxmlreader.h"
#include "servers/serverlistparser.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

class TstServerListParser : public QObject
{
    Q_OBJECT
private slots:
    void readsDocument_data();
    void readsDocument();
    void readerLoadsFiles();
    void answerNamingAFileIsNotRead();
};

namespace {

// One line per server, fields in declaration order, joined by '|'.
QStringList describe(const QList<ServerInfo> &servers)
{
    QStringList lines;
    for (const ServerInfo &s : servers) {
        // There are nine fields, so a server with only id "1" reads "1||||||||", with eight bars.
        lines
            << QStringList { s.id, s.name, s.country, s.url, s.lat, s.lon, s.cc, s.sponsor, s.host }
                   .join(QLatin1Char('|'));
    }
    return lines;
}

// This line describes the entry the list holds before every parse, written in describe()'s format.
// Failing rows expect it to be left untouched.
const char kPrevious[] = "old|||||||Previous|";

} // namespace

void TstServerListParser::readsDocument_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("expected");
    // Successful rows expect the list to be replaced. Failing rows expect this single old entry to
    // remain.
    const QStringList previous { QString::fromLatin1(kPrevious) };

    QTest::newRow("every attribute to its field")
        << R"(<settings><servers><server id="7" name="N" country="C" url="http://u/"
                  lat="1.5" lon="-2" cc="CL" sponsor="S" host="127.0.0.1:28081"/></servers></settings>)"
        << true << QStringList { "7|N|C|http://u/|1.5|-2|CL|S|127.0.0.1:28081" };
    // Every "servers" group is read in document order. The server inside the "other" element is
    // not taken.
    QTest::newRow("two groups, first group first")
        << R"(<settings><servers><server id="1"/><server id="2"/></servers>
                  <other><server id="x"/></other><servers><server id="3"/></servers></settings>)"
        << true << QStringList { "1||||||||", "2||||||||", "3||||||||" };
    QTest::newRow("comments and text are skipped")
        << R"(<settings><!-- list --><servers>text<server id="1"/><!-- gap -->
                  <server id="2"/></servers></settings>)"
        << true << QStringList { "1||||||||", "2||||||||" };
    // Any child of a group is an entry. Its own nested children are not read.
    QTest::newRow("any entry tag, nested elements ignored")
        << R"(<settings><servers><host id="1"><server id="inner"/></host></servers></settings>)"
        << true << QStringList { "1||||||||" };
    QTest::newRow("missing id and sponsor kept empty, duplicates kept")
        << R"(<settings><servers><server country="Chile"/><server id="5" sponsor="A"/>
                  <server id="5" sponsor="B"/></servers></settings>)"
        << true << QStringList { "||Chile||||||", "5|||||||A|", "5|||||||B|" };
    // Only exact lower-case names match. "ID" and "Sponsor" are ignored, and sponsor="s" is used.
    QTest::newRow("attribute names are case-sensitive")
        << R"(<settings><servers><server ID="1" Sponsor="S" sponsor="s"/></servers></settings>)"
        << true << QStringList { "|||||||s|" };
    // Attribute text is copied raw: spaces and the leading zero stay, and "1e3" stays text.
    QTest::newRow("values are not trimmed or converted")
        << R"(<settings><servers><server id=" 01 " lat="1e3" sponsor="北京 联通"/></servers></settings>)"
        << true << QStringList { " 01 ||||1e3|||北京 联通|" };
    QTest::newRow("group tag is case-sensitive")
        << R"(<settings><Servers><server id="1"/></Servers></settings>)" << true << QStringList();
    // Only groups under the document element count. A document element named "servers" yields an
    // empty list, and the call still succeeds.
    QTest::newRow("document element named servers")
        << R"(<servers><server id="1"/><server id="2"/></servers>)" << true << QStringList();
    QTest::newRow("empty group") << "<settings><servers/></settings>" << true << QStringList();
    // The input is already a QString, so the declared ISO-8859-1 encoding does not re-decode the
    // Chinese sponsor.
    QTest::newRow("declared encoding is not applied")
        << R"(<?xml version="1.0" encoding="ISO-8859-1"?><s><servers><server sponsor="上海"/></servers></s>)"
        << true << QStringList { "|||||||上海|" };
    // From here on every row is a failure and keeps the old entry.
    QTest::newRow("empty text") << QString() << false << previous;
    QTest::newRow("null and a line break") << "null\n" << false << previous;
    QTest::newRow("unclosed element")
        << R"(<settings><servers><server id="1"></servers></settings>)" << false << previous;
    QTest::newRow("two document elements") << "<a/><b/>" << false << previous;
    QTest::newRow("declaration only") << R"(<?xml version="1.0"?>)" << false << previous;
    // The DOM parser descends recursively, so depth is bounded before it
    // runs (found by fuzzing: deep nesting overflowed the stack).
    const auto nestedEntry = [](int depth) {
        return QStringLiteral(R"(<settings><servers><server id="1">)")
            + QStringLiteral("<a>").repeated(depth - 3) + QStringLiteral("</a>").repeated(depth - 3)
            + QStringLiteral("</server></servers></settings>");
    };
    QTest::newRow("256 levels deep") << nestedEntry(256) << true << QStringList { "1||||||||" };
    // A document this deep is refused, and the old entry is kept.
    QTest::newRow("200000 levels deep") << nestedEntry(200000) << false << previous;
}

void TstServerListParser::readsDocument()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, expected);
    ServerInfo old;
    old.id = QStringLiteral("old");
    old.sponsor = QStringLiteral("Previous");
    QList<ServerInfo> servers { old };

    // The return value and the list are checked together. A failure must not touch the list it was
    // given.
    QCOMPARE(readServerList(xml, servers), ok);
    QCOMPARE(describe(servers), expected);
}

void TstServerListParser::readerLoadsFiles()
{
    QTemporaryFile good;
    QVERIFY(good.open());
    good.write(R"(<settings><servers><server id="9"/></servers></settings>)");
    good.close();
    QXmlReader reader;
    // A reader that has loaded nothing has a null root element.
    QVERIFY(reader.rootElement().isNull());
    QVERIFY(reader.load(good.fileName()));
    QCOMPARE(reader.rootElement().tagName(), QStringLiteral("settings"));

    QTemporaryFile bad;
    QVERIFY(bad.open());
    bad.write("<settings>\n<servers>\n</settings>");
    bad.close();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(" line 3 col \\d+$")));
    QVERIFY(!QXmlReader().load(bad.fileName()));

    // Text that is neither a file nor XML fails without a log line.
    QVERIFY(!QXmlReader().load(good.fileName() + QStringLiteral(".missing")));
}

void TstServerListParser::answerNamingAFileIsNotRead()
{
    // A settings answer that happens to be the path of a local XML file
    // must not make the window read that file.
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(R"(<settings><servers><server id="local"/></servers></settings>)");
    local.close();
    ServerInfo old;
    old.id = QStringLiteral("old");
    QList<ServerInfo> servers { old };
    // readServerList treats its text as XML, never as a path. The file name fails to parse, and
    // the list keeps "old".
    QVERIFY(!readServerList(local.fileName(), servers));
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.first().id, QStringLiteral("old"));
}

QTEST_GUILESS_MAIN(TstServerListParser)
#include "tst_serverlistparser.moc"
