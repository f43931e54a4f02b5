// The window's server selector: reading the list and filling the combo box.
#include "app/netvane.h"

#include "servers/serverlistparser.h"
#include "ui_netvane.h"

#include <QIcon>

void Netvane::onResponseServerList(const QString &xml)
{
    if (!parseServerList(xml)) {
        // The selector keeps its placeholder; a start is then refused
        // because the list is empty.
        showToast(QT_TRANSLATE_NOOP("QObject", "解析线路列表失败，请重启程序后再试！"));
        return;
    }
    fillServerComboBox();
}

bool Netvane::parseServerList(const QString &xml)
{
    return readServerList(xml, serverList);
}

void Netvane::fillServerComboBox()
{
    ComboBox *combo = ui->comboBox_test_servers;
    combo->clear();
    for (const ServerInfo &server : qAsConst(serverList)) {
        // Both markers in one pass, so a sponsor containing "%2" stays as
        // written.
        const QString text = QStringLiteral("%1-(%2)").arg(server.sponsor, server.country);
        combo->insertItem(combo->count(), QIcon(), text, QVariant(server.id));
    }
    // The first server is the default choice; on an empty selector this
    // leaves no current item.
    combo->setCurrentIndex(0);
}
