/*
 * Runs the report steps for a SATA or FATA disk in order on one descriptor; a zero vendor check
 * admits the extended error log.
 */
#include "ata/collection.h"

#include "ata/defects_events.h"
#include "ata/identify_smart.h"
#include "ata/logs.h"

void AtaCollectSataInfo(int fd) {
    AtaSmartReport(fd);
    ataGetGrownDefectList(fd);
    ataGetPendingList(fd);
    ataGetCriticalEventLog(fd);
    if (ataCheckAtaVendor(fd) == 0) ataGetExtCErrorLogInfo(fd);
    ataShowExtSelfTestLog(fd);
}

void AtaCollectFataInfo(int fd) {
    AtaSmartReport(fd);
    ataGetFataCErrorLog(fd);
}
