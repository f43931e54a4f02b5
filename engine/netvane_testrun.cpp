// A test run: starting the engine and reading what it writes.
#include "app/netvane.h"

#include "ui_netvane.h"

void Netvane::on_btnStartSpeed_clicked() { }

void Netvane::onReadyReadOutput() { }

QString Netvane::extractEngine()
{
    return QString();
}
