// The information collections: what a service engineer is shown of one disk (-f a) or of
// every disk of the system (-f A) in one command.
#pragma once

// -f a on a SCSI node: identity, SMART and logs of a SATA or FATA disk, or the identity block
// and the log page reports of a SAS or FC disk. Each part prints its own outcome. Always 0.
int ReadUsefulInfo(int fd);

// -f A: every node of the disk slot scheme in slot order; each disk that opens and answers
// INQUIRY is collected between its "System Device:" line and a line of stars. Always 0.
int CollectAllDisksInfo();
