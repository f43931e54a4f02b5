#include "protocol/speedformat.h"

#include <QtGlobal>

namespace {

const int kMegabitsPerSecond = 4;

} // namespace

float convertSpeed(float bytesPerSecond, int decimals, int unit)
{
    float value = bytesPerSecond;
    switch (unit) {
    case 0:
        value *= 8.0f;
        break;
    case 2:
        value = value * 8.0f / 1000.0f;
        break;
    case 3:
        value /= 1024.0f;
        break;
    case 4:
        value = value * 8.0f / 1000.0f / 1000.0f;
        break;
    case 5:
        value = value / 1024.0f / 1024.0f;
        break;
    case 6:
        value = value * 8.0f / 1000.0f / 1000.0f / 1000.0f;
        break;
    case 7:
        value = value / 1024.0f / 1024.0f / 1024.0f;
        break;
    default:
        break;
    }
    // Round through the fixed-point text; it always uses a decimal point.
    return QString::number(value, 'f', decimals).toFloat();
}

QString speedText(double bytesPerSecond)
{
    const float mbps = convertSpeed(static_cast<float>(bytesPerSecond), 2, kMegabitsPerSecond);
    if (qAbs(mbps) >= 1000.0f)
        return QString::number(mbps, 'f', 0);
    return QString::number(mbps, 'g', 6);
}

double gaugeValue(double bytesPerSecond)
{
    return convertSpeed(static_cast<float>(bytesPerSecond), 8, kMegabitsPerSecond);
}

QString latencyText(double latencyMs)
{
    const QString text = QString::number(latencyMs, 'g', 2);
    if (!text.contains(QLatin1Char('e')))
        return text;
    // Two significant digits would need an exponent: from 99.5 ms on show
    // whole milliseconds; a latency far below a microsecond is nothing.
    if (qAbs(latencyMs) < 1.0)
        return QStringLiteral("0");
    return QString::number(latencyMs, 'f', 0);
}

QString resultLink(const QString &url)
{
    // The URL comes from the engine; escaped, it cannot leave the attribute
    // or add markup of its own.
    QString href = url.toHtmlEscaped();
    href.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return QStringLiteral("<a href='%1'><span style='color:#9193A8;text-decoration:none;'>")
               .arg(href)
        + QString::fromUtf8("测试结果") + QStringLiteral("</span></a>");
}
