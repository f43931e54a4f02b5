// Showing engine records on the labels and the gauge.
#include "app/netvane.h"

#include "protocol/speedformat.h"
#include "protocol/speedtestbaseinfo.h"
#include "protocol/speedtestdownloadinfo.h"
#include "protocol/speedtestpinginfo.h"
#include "protocol/speedtestresult.h"
#include "protocol/speedtestuploadinfo.h"
#include "protocol/testinfokind.h"
#include "ui_netvane.h"

namespace {

// Mode codes passed as the second argument of updateValue; the result case parks the needle with
// the download code.
const int kDownloadMode = 0;
const int kUploadMode = 1;

// A phase the engine could not measure shows no figure, not a 0.
QString transferText(bool measured, double bandwidth)
{
    // For example 1250000 bytes/s reads as "10" (10 Mbit/s), while an unmeasured phase reads "-"
    // whatever bandwidth holds.
    return measured ? speedText(bandwidth) : QStringLiteral("-");
}

// The needle follows a measured phase and stays parked otherwise.
double needleValue(bool measured, double bandwidth)
{
    return measured ? gaugeValue(bandwidth) : 0.0;
}

} // namespace

// The variant must hold the record type that matches kind; otherwise value<T>() gives a
// default-built record, and the labels show its empty or zero fields.
void Netvane::showTestInfo(int kind, const QVariant &info)
{
    switch (kind) {
    case TestInfoKind::Ping: {
        const auto ping = info.value<SpeedTestPingInfo>();
        ui->label_ping->setText(latencyText(ping.latency));
        break;
    }
    case TestInfoKind::TestStart: {
        const auto start = info.value<SpeedTestBaseInfo>();
        // The test-start record fills only the ISP label; its server and interface groups are not
        // shown here.
        ui->label_local_net_info->setText(start.isp);
        break;
    }
    case TestInfoKind::Download: {
        const auto download = info.value<SpeedTestDownloadInfo>();
        ui->label_download_speed->setText(
            transferText(download.bandwidthMeasured, download.bandwidth));
        ui->label_download_speed->update();
        // The needle first follows the latest figure; only a progress equal to exactly 1.0 then
        // sends it back to zero.
        ui->widget_speed_board->updateValue(
            needleValue(download.bandwidthMeasured, download.bandwidth), kDownloadMode);
        // The end of the download parks the needle before the upload.
        if (download.progress == 1.0)
            ui->widget_speed_board->updateValue(0.0, kDownloadMode);
        break;
    }
    case TestInfoKind::Upload: {
        const auto upload = info.value<SpeedTestUploadInfo>();
        ui->label_upload_speed->setText(transferText(upload.bandwidthMeasured, upload.bandwidth));
        ui->label_upload_speed->update();
        // The upload phase is not parked here; the result message parks the needle afterwards.
        ui->widget_speed_board->updateValue(needleValue(upload.bandwidthMeasured, upload.bandwidth),
                                            kUploadMode);
        break;
    }
    case TestInfoKind::Result: {
        // The final figures replace whatever the last progress messages left on the labels.
        const auto result = info.value<SpeedTestResult>();
        ui->label_result_url->setText(resultLink(result.url));
        // packetLoss is already whole-number text, "0" when the engine sent none.
        ui->label_packet_loss->setText(result.packetLoss);
        ui->label_download_speed->setText(
            transferText(result.download.bandwidthMeasured, result.download.bandwidth));
        ui->label_download_speed->update();
        ui->label_upload_speed->setText(
            transferText(result.upload.bandwidthMeasured, result.upload.bandwidth));
        ui->label_upload_speed->update();
        ui->label_ping->setText(latencyText(result.ping.latency));
        ui->stackedWidget_2->setCurrentIndex(0);
        ui->widget_speed_board->updateValue(0.0, kDownloadMode);
        break;
    }
    // Other kind codes, such as 4 to 6, leave the display unchanged.
    default:
        break;
    }
}
