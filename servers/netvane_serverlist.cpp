// The window's server selector: reading the list and filling the combo box.
#include "app/netvane.h"

#include "ui_netvane.h"

void Netvane::onResponseServerList(const QString &xml)
{
    Q_UNUSED(xml)
}

bool Netvane::parseServerList(const QString &xml)
{
    Q_UNUSED(xml)
    return false;
}

void Netvane::fillServerComboBox() { }
