// The SATA part of the information collections (-f a on one disk, -f A on every disk): the
// SMART report and the logs a SATA disk keeps, or what a FATA disk's bridge can give.
#pragma once

// SMART report, grown defect list, pending list, critical event log, extended comprehensive
// error log (after its INQUIRY check) and the extended self-test log. Each part prints its own
// outcome; a failed part does not stop the others.
void AtaCollectSataInfo(int fd);

// A FATA disk: the SMART report and the one-sector error log through the bridge.
void AtaCollectFataInfo(int fd);
