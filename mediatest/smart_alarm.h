// -T s: whether the disk's SMART information holds an alarm, as one verdict line.
#pragma once

// SATA disks get the ATA health verdict, every other disk the SAS one. Always 0.
int CheckSmartAlarm(int fd);
