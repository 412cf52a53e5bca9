/*
 * Picks the SMART check by the INQUIRY vendor field, "ATA" in bytes 8 to 15 or anything else; if
 * the buffer or the INQUIRY fails, it returns 0 without running a check.
 */
#include "mediatest/smart_alarm.h"

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "ata/identify_smart.h"
#include "common/text.h"
#include "device/scsi_commands.h"
#include "scsi/log_reports.h"

int CheckSmartAlarm(int fd) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[512]());
    if (!buffer) return 0;
    if (scsiStdInquiry(fd, buffer.get(), 100) != 0) return 0;
    if (StartsWith(std::span<const std::uint8_t>(buffer.get() + 8, 8), "ATA"))
        AtaSmartVerdict(fd);
    else
        diagnoseScsiSmart(fd);
    return 0;
}
