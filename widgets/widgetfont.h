#pragma once

#include <QFont>
#include <QString>

// A copy of `font` (size, weight, style kept) in the given family. A style
// sheet's font-family fills the font's family list, which outranks a plain
// setFamily(); the copy replaces that list as well.
QFont fontWithFamily(const QFont &font, const QString &family);
