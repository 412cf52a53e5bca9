/*
 * Holds the help text as tables and builds it on demand, prints the version line, and reads the
 * version out of a firmware or loader image. HelpText walks kHelpSections, and AppendLines turns
 * each cell into indented lines according to a HelpLayout, so wording and layout are changed in
 * the tables and not in code. QueryFirmwareVersionFromFile works apart from that: it makes the
 * path canonical, opens it through ReadOnlyFile, checks the header's signature and prints the
 * number behind it. Every failure there ends with a message and no version.
 */
#include "frontend/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/bytes.h"
#include "common/text.h"
#include "output/console.h"
#include "output/oplog.h"
#include "output/result_files.h"

namespace {

constexpr const char kPlatform[] = "Linux_ARM_64bit";

// How one help entry is laid out: the command form on its own line(s), the description
// below it. Indents are in blanks.
struct HelpLayout {
    // Used for the first line of the form, which is the sole line for all but the two raw NVMe
    // entries.
    int formIndent;
    int formSecondIndent;  // second line of a form that does not fit one line
    int formLaterIndent;   // its third and later lines
    // Applies to each line of the description, since HelpText passes it for all three indents.
    int descriptionIndent;
};

constexpr HelpLayout kOptionLine{2, 2, 2, 0};  // one line, no description
// Puts the form at 2 blanks and the text below it at 12. Its second and later form indents have no
// effect until a form contains '\n'.
constexpr HelpLayout kEntry{2, 2, 2, 12};
constexpr HelpLayout kZemoSataEntry{2, 2, 2, 13};
// For forms of three lines: the first starts at the margin, the second behind 18 blanks and the
// third behind 11, level with the description.
constexpr HelpLayout kRawNvmeEntry{0, 18, 11, 11};

// Lines inside a cell are separated by '\n'. An empty form without description is a blank
// line.
struct HelpRow {
    // Must not be null, because AppendLines searches it without a test; an empty string is the way
    // to get a blank line.
    const char* form;
    // Null leaves the description out altogether, while an empty string would add a blank line.
    const char* description = nullptr;
    const HelpLayout* layout = nullptr;  // nullptr: the section's
};

// rows is a view and owns nothing, so it has to refer to an array that lives as long as the
// program, as the tables below do.
struct HelpSection {
    const char* header;
    std::span<const HelpRow> rows;
    const HelpLayout* layout;
};

// The blanks before some colons are part of the text and line the colons up; AppendLines does no
// alignment inside a line. The row with the empty form separates the two commands from the
// options.
constexpr HelpRow kHelpRowsGeneral[] = {
    {"vorlinq -h : Obtains the help information."},
    {"vorlinq -v : Views the version."},
    {""},
    {"-x filesize: Limits the log size."},
    {"-t filename: Saves logs to a specified file."},
    {"-u filename: Saves binary data to a specified file."},
    {"-D path    : Sets the default path."},
    {"-d mode    : Sets detailed information printing."},
    {"-m mode    : Sets the firmware download mode."},
};

// These strings are for display alone, and the lookup of functions does not read them, so a letter
// changed in the function tables has to be changed here as well. Entries such as -s and -f A show
// no device path, in step with NeedsNoDevice in entry.cpp. An embedded '\n' breaks a long
// description, and each part gets the same indent.
constexpr HelpRow kHelpRowsDisks[] = {
    {"vorlinq -s",
     "Scans for SAS, SATA, or Fibre Channel disks connected to the device."},
    {"vorlinq -f a /dev/sd...",
     "Views the SMART and log information of a single disk."},
    {"vorlinq -f i /dev/sd...",
     "Views the basic information about disks."},
    {"vorlinq -f b /dev/sd...",
     "Check whether the disk supports the writesame command."},
    {"vorlinq -f A",
     "Collects the SMART and log information of all connected disks."},
    {"vorlinq -f C /dev/sd...",
     "Views the sector size of SAS disks."},
    {"vorlinq -f R /dev/sd...",
     "Starts the rotation of disks."},
    {"vorlinq -f S /dev/sd...",
     "Stops the rotation of disks."},
    {"vorlinq -f r -a LBA -l length /dev/sd...",
     "Writes disk information at a specific location (disabled)."},
    {"vorlinq -f t -a LBA -l length /dev/sd...",
     "Reads disk information at a specific location."},
    {"vorlinq -f v -a LBA -l length /dev/sd...",
     "Confirms the specified address of SAS disks."},
    {"vorlinq -f d /dev/sd...",
     "Disables the write cache of disks."},
    {"vorlinq -f e /dev/sd...",
     "Enables the write cache of disks."},
    {"vorlinq -f o /dev/sd...",
     "Views the write cache of disks."},
    {"vorlinq -S r /dev/sd...",
     "Views the self-scan log information of disks."},
    {"vorlinq -S D /dev/sd...",
     "Disables the PRE-SCAN of SATA disks."},
    {"vorlinq -S E /dev/sd...",
     "Enables the PRE-SCAN of SATA disks."},
    {"vorlinq -f u -w FILENAME /dev/sd...",
     "Upgrades disk firmware."},
    {"vorlinq -f s /dev/sd...",
     "Scans information about a single disk."},
    {"vorlinq -f w -a startLBA -l length -C 0x00 -I mode /dev/sd...",
     "Performs writesame for a specific disk area (disabled)."},
    {"vorlinq SCAN -h",
     "Globally scans disks and obtains the help information."},
    {"vorlinq -f I -b SAS/SATA -z ST/WD/HG/TB/TV/SD /dev/sd...",
     "Collects the internal log of the specified disk."},
    {"vorlinq SCAN -s -d sd...",
     "Globally scans a specified disk.\nDuring the full scan, ensure that no service is running on the disk. Otherwise, the scanning result is inaccurate.\nDo not run the scan command repeatedly. The command execution will fail before the full scan is complete."},
    {"vorlinq SCAN -s -a",
     "Globally scans all disks of a disk array.\nDuring the full scan, ensure that no service is running on the disk. Otherwise, the scanning result is inaccurate.\nDo not run the scan command repeatedly. The command execution will fail before the full scan is complete."},
    {"vorlinq SCAN -x -d sd...",
     "Stops global scanning for a specific disk."},
    {"vorlinq SCAN -x -a",
     "Stops global scanning for all disks of a disk array."},
};

// Upper and lower case are different functions here, for example -A d and -A D, since
// FindLetterRow compares the character as it is. Keep the case exact when editing.
constexpr HelpRow kHelpRowsSas[] = {
    {"vorlinq -A E /dev/sd...",
     "Obtains the internal logs of Hitachi SAS disks."},
    {"vorlinq -A F /dev/sd...",
     "Obtains the internal logs of Toshiba SAS disks."},
    {"vorlinq -A m /dev/sd...",
     "Views the internal Log SM2 information of Seagate SAS disks."},
    {"vorlinq -A u /dev/sd...",
     "Views the internal Log UDS information of Seagate SAS disks."},
    {"vorlinq -A G /dev/sd...",
     "Views the MRIE value of SAS disks."},
    {"vorlinq -A S -V value /dev/sd...",
     "Sets the MRIE value of SAS disks."},
    {"vorlinq -A M -z getERC /dev/sd...",
     "Obtains the ERC value of SAS disks."},
    {"vorlinq -A M -z setERC -V value /dev/sd...",
     "Sets the ERC value of SAS disks."},
    {"vorlinq -A M -z setAWRE -V value /dev/sd...",
     "Sets the AWRE value of SAS disks."},
    {"vorlinq -A M -z setARRE -V value /dev/sd...",
     "Sets the ARRE value of SAS disks."},
    {"vorlinq -A M -z setPER -V value /dev/sd...",
     "Sets the PER value of SAS disks."},
    {"vorlinq -A b /dev/sd...",
     "Views the BMS log information of SAS disks."},
    {"vorlinq -A c /dev/sd...",
     "Views the start and stop times of SAS disks."},
    {"vorlinq -A d /dev/sd...",
     "Views the self-check log information of SAS disks."},
    {"vorlinq -A D /dev/sd...",
     "Views the internal Log of Sandisk SAS disks."},
    {"vorlinq -A L -i BufferId -a startOffset -l maxLogSize /dev/sd...",
     "Views the internal Log of Samsung SAS disks."},
    {"vorlinq -A e /dev/sd...",
     "Views the error counter log information of SAS disks."},
    {"vorlinq -A g /dev/sd...",
     "Views the G-list of SAS disks."},
    {"vorlinq -A l /dev/sd...",
     "Views the log information supported by SAS disks."},
    {"vorlinq -A s /dev/sd...",
     "Views the Internet Explorer log information of SAS disks."},
    {"vorlinq -A t /dev/sd...",
     "Views the temperature log information of SAS disks."},
    {"vorlinq -f c /dev/sd...",
     "Disables the Ready Led of disks."},
    {"vorlinq -f l /dev/sd...",
     "Enables the Ready Led of disks."},
    {"vorlinq -f n -w firmware /dev/sd...",
     "Upgrades disks' firmware of the same type."},
    {"vorlinq DISKFORMAT -h",
     "Views the help information about disk formatting."},
    {"vorlinq DISKFORMAT -s sectorsize -d sd...",
     "Formats a specific disk."},
    {"vorlinq DISKFORMAT -s sectorsize -a",
     "Formats all disks."},
    {"vorlinq DISKFORMAT -q -d sd...",
     "Views the formatting progress."},
    {"vorlinq -f X -c CDB -i buffer_length -l timeout /dev/sd...",
     "Sends self-defined commands."},
    {"vorlinq -f X -c CDB -o buffer_length -b buffer_value -l timeout /dev/sd...",
     "Sends self-defined commands."},
    {"vorlinq -f X -c CDB -l timeout /dev/sd...",
     "Sends self-defined commands."},
};

// The words after -z are matched whole by FindWordRow, so log, log2 and log3 are distinct and have
// to be shown exactly as they are typed. The -v entry goes another way: VorlinqMain passes its
// file name to QueryFirmwareVersionFromFile when exactly one argument follows -v.
constexpr HelpRow kHelpRowsZemoSas[] = {
    {"vorlinq -A o -z smartval /dev/sd...",
     "Views the SMART value of ZEMO SAS disks."},
    {"vorlinq -A o -z smartthr /dev/sd...",
     "Views the SMART threshold of ZEMO SAS disks."},
    {"vorlinq -A o -z log /dev/sd...",
     "Views the log information of ZEMO SAS disks."},
    {"vorlinq -A o -z log2 /dev/sd...",
     "Views the log 2 information of ZEMO SAS disks."},
    {"vorlinq -A o -z log3 /dev/sd...",
     "Views the log 3 information of ZEMO SAS disks."},
    {"vorlinq -A o -z log4 /dev/sd...",
     "Views the log 4 information of ZEMO SAS disks."},
    {"vorlinq -A o -z queue /dev/sd...",
     "Obtains the command queue information of ZEMO SAS disks."},
    {"vorlinq -A o -z global /dev/sd...",
     "Obtains the back-end information of ZEMO SAS disks."},
    {"vorlinq -A o -z blankcnt /dev/sd...",
     "Obtains the blank block information of ZEMO SAS disks."},
    {"vorlinq -A o -z getio /dev/sd...",
     "Makes statistics on I/Os to an ZEMO SAS disk."},
    {"vorlinq -A o -z getwwn /dev/sd...",
     "Views the WWN of ZEMO SAS disks."},
    {"vorlinq -A o -z getsn /dev/sd...",
     "Views the SN of ZEMO SAS disks."},
    {"vorlinq -A o -z getmodel /dev/sd...",
     "Views the model number of ZEMO SAS disks."},
    {"vorlinq -A o -z getflag /dev/sd...",
     "Views the flag information of ZEMO SAS disks."},
    {"vorlinq -A o -z getflash /dev/sd...",
     "Obtains the flash chips of ZEMO SAS disks."},
    {"vorlinq -A o -z getnfc /dev/sd...",
     "Obtains the NFC error count of ZEMO SAS disks."},
    {"vorlinq -A o -z getspeed /dev/sd...",
     "Views the rate of ZEMO SAS disks."},
    {"vorlinq -A o -z setwwn -w wwnnumber /dev/sd...",
     "Sets the WWN for ZEMO SAS disks."},
    {"vorlinq -A o -z setsn -w snnumber /dev/sd...",
     "Sets the SN for ZEMO SAS disks."},
    {"vorlinq -A o -z setmodel -w modelnumber /dev/sd...",
     "Sets the model number of ZEMO SAS disks."},
    {"vorlinq -A o -z setflag -w flagnumber /dev/sd...",
     "Sets the flag information of ZEMO SAS disks."},
    {"vorlinq -A o -z startcap /dev/sd...",
     "Enables capacitance check for ZEMO SAS disks."},
    {"vorlinq -A o -z setcycle -l cycle /dev/sd...",
     "Sets a capacitance check cycle for ZEMO SAS disks."},
    {"vorlinq -A o -z setfreq -l freq /dev/sd...",
     "Sets a capacitance check frequency for ZEMO SAS disks."},
    {"vorlinq -A o -z tempthres -l value /dev/sd...",
     "Sets a temperature threshold of capacitor write through for ZEMO SAS disks."},
    {"vorlinq -A o -z repaircap -l capnum -a capvalue /dev/sd...",
     "Sets the number of capacitors and capacitance for ZEMO SAS disks."},
    {"vorlinq -A o -z rwrecovery /dev/sd...",
     "Sets the data read and write recovery for ZEMO SAS disks."},
    {"vorlinq -A o -z poweroff /dev/sd...",
     "Sets power failure protection for ZEMO SAS disks."},
    {"vorlinq -A o -z resetwatchdog /dev/sd...",
     "Resets the watchdog process for ZEMO SAS disks."},
    {"vorlinq -A o -z restart /dev/sd...",
     "Quickly restarts an ZEMO SAS disk."},
    {"vorlinq -A o -z closeinterface /dev/sd...",
     "Disables the test interface for ZEMO SAS disks."},
    {"vorlinq -A o -z retryon /dev/sd...",
     "Enables retry for ZEMO SAS disks."},
    {"vorlinq -A o -z retryoff /dev/sd...",
     "Disables retry for ZEMO SAS disks."},
    {"vorlinq -A o -z trimall /dev/sd...",
     "Trims an ZEMO SAS disk."},
    {"vorlinq -A o -z trim -a startLBA -l length /dev/sd...",
     "Trims a specific partition of an ZEMO SAS disk."},
    {"vorlinq -A o -z c /dev/sd...",
     "Clears the SMART information of ZEMO SAS disks."},
    {"vorlinq -A o -z time /dev/sd...",
     "Synchronizes the time of ZEMO SAS disks."},
    {"vorlinq -v loaderFile/firmwareFile",
     "Checks the loader or firmware version of ZEMO SAS disks."},
    {"vorlinq -A o -z loader -w loaderFile /dev/sd...",
     "Upgrades the loader of ZEMO SAS disks."},
    {"vorlinq -f U -z loaderFile -w firmwareFile /dev/sd...",
     "Upgrades the loader and firmware of ZEMO SAS disks at the same time."},
    {"vorlinq -A o -z getbarcode /dev/sd...",
     "Reads the barcode of ZEMO SAS disks."},
    {"vorlinq -A o -z getelabel /dev/sd...",
     "Reads the elabel of ZEMO SAS disks."},
    {"vorlinq -A o -z usefullog /dev/sd...",
     "Collects all useful log of ZEMO SAS disks."},
    {"vorlinq -t -A o -z getExtendLog /dev/sd...",
     "Collects the Extend Log information of 9406 ZEMO SAS disks."},
    {"vorlinq -A o -z statlog /dev/sd...",
     "Views the statistics information of 9406 ZEMO SAS disks."},
    {"vorlinq -A o -z startDeepRecover /dev/sd...",
     "Starts deep reconstruction of 9406 ZEMO SAS disks."},
};

// The last two rows carry a layout of their own, which overrides the section's, and their forms
// hold two '\n' each to give three lines. A new raw command entry needs the same pointer, or its
// lines would get the 2-blank indents of kEntry.
constexpr HelpRow kHelpRowsPcie[] = {
    {"vorlinq -A N -z getfeature -c sel -k featureId /dev/nvme...",
     "Inquires Feature of NVMe disk."},
    {"vorlinq -A N -z setfeature -c save -k featureId -b value /dev/nvme...",
     "Sets Feature of NVMe disk."},
    {"vorlinq -A N -z getlog -k logId /dev/nvme...",
     "Inquires Log Page of NVMe disk."},
    {"vorlinq -A N -z getsmart /dev/nvme...",
     "Inquires extend SMART of ZEMO NVMe disk."},
    {"vorlinq -A N -z getplist -c type /dev/nvme...",
     "Inquires Pending List of ZEMO NVMe disk."},
    {"vorlinq -A N -z idctrl /dev/nvme...",
     "Identifies Controller."},
    {"vorlinq -A N -z idns /dev/nvme...",
     "Identifies Namespace."},
    {"vorlinq -A N -z upgradefw -c slot -k action /dev/nvme...",
     "Upadates Firmware of NVMe disk."},
    {"vorlinq -A N -z activatefw -c slot -k action /dev/nvme...",
     "Firmware commit."},
    {"vorlinq -N x -c [opcode=,flags=,rsvd1=,nsid=,cdw2=,cdw3=,metadata_len=,data_len=,\ncdw10=,cdw11=,cdw12=,cdw13=,cdw14=,cdw15=,timeout_ms=]\n-w [filepath] -C [offset] -z [txt/bin] -B [r/w/n_admin/io] /dev/nvme...",
     "Self-defined ADMIN and IO command of NVMe disk.", &kRawNvmeEntry},
    {"vorlinq -N x -c [opcode=,flags=,control=,nblocks=,rsvd=,slba=,dsmgmt=,reftag=,\napptag=,appmask=,data_len=, metadata_len=]\n-w [filepath] -C [offset] -z [txt/bin] -B [r/w/n_submitio] /dev/sd..",
     "Self-defined SUBMIT IO command of NVMe disk.", &kRawNvmeEntry},
};

// The three -f x forms at the end mirror the choices in ProcessFunc_f_x: data in, data out, or no
// data. The timeout given with -l is checked there against 1 to 0xFFFFFFFF.
constexpr HelpRow kHelpRowsSata[] = {
    {"vorlinq -S s /dev/sd...",
     "Views the SMART of SATA disks."},
    {"vorlinq -S U /dev/sd...",
     "Views the internal Log UDS information of Seagate SATA disks."},
    {"vorlinq -S M /dev/sd...",
     "Views the internal Log SM2 information of Seagate SATA disks."},
    {"vorlinq -S x -z FARMLog -k Feature /dev/sd...",
     "Views the internal log FARM information of Seagate disks."},
    {"vorlinq -S G /dev/sd...",
     "Obtains the internal G-list of Western Digital SATA disks."},
    {"vorlinq -S P /dev/sd...",
     "Obtains the internal P-list of Western Digital SATA disks."},
    {"vorlinq -S R /dev/sd...",
     "Obtains the internal SB log of Western Digital SATA disks."},
    {"vorlinq -S H /dev/sd...",
     "Obtains the internal log of HITACHI SATA disks."},
    {"vorlinq -S c /dev/sd...",
     "Views the Critical Event Log information of Seagate SATA disks."},
    {"vorlinq -S C /dev/sd...",
     "Views the Critical Event Log Ext information of Seagate SATA disks."},
    {"vorlinq -S I /dev/sd...",
     "Reads some useful information of SATA disks."},
    {"vorlinq -S S -V value /dev/sd...",
     "Sets the rate of Seagate SATA disks."},
    {"vorlinq -S d /dev/sd...",
     "Views the expansion self-check log information of SAS disks."},
    {"vorlinq -S e /dev/sd...",
     "Views the Error Log information of SATA disks."},
    {"vorlinq -S f -R mode -V value /dev/sd...",
     "Sets the ERC of SATA disks."},
    {"vorlinq -S g /dev/sd...",
     "Views the G-list of Seagate SATA disks."},
    {"vorlinq -S l /dev/sd...",
     "Checks whether Seagate SATA disks support rate setting."},
    {"vorlinq -S m /dev/sd...",
     "Views the Extend Error Log information of SATA disks."},
    {"vorlinq -S n /dev/sd...",
     "Disables SMART collection of SATA disks."},
    {"vorlinq -S o /dev/sd...",
     "Enables SMART collection of SATA disks."},
    {"vorlinq -S p /dev/sd...",
     "Views the P-list of Seagate SATA disks."},
    {"vorlinq -S v /dev/sd...",
     "Views the version of SATA disks."},
    {"vorlinq -S w /dev/sd...",
     "Views the PHY event log information of SATA disks."},
    {"vorlinq -S 8 /dev/sd...",
     "Obtains 8305 log information."},
    {"vorlinq -f x -c CDB -i buffer_length -l timeout /dev/sd...",
     "Sends self-defined commands."},
    {"vorlinq -f x -c CDB -o buffer_length -b buffer_value -l timeout /dev/sd...",
     "Sends self-defined commands."},
    {"vorlinq -f x -c CDB -l timeout /dev/sd...",
     "Sends self-defined commands."},
};

constexpr HelpRow kHelpRowsSsdSata[] = {
    {"vorlinq -S T -z triminfo /dev/sd...",
     "Checks whether SSD SATA disks support the trim function."},
    {"vorlinq -S T -z trimall /dev/sd...",
     "Trims an SSD SATA disk."},
    {"vorlinq -S T -z trim -a startLBA -l length /dev/sd...",
     "Trims a specific partition of an SSD SATA disk."},
};

// The function letter is a small t here, which runs ProcessFunc_S_t and its word table; the
// capital T of the previous table is a different key.
constexpr HelpRow kHelpRowsZemoSata[] = {
    {"vorlinq -S t -z log /dev/sd...",
     "Views the log information of ZEMO SATA disks."},
    {"vorlinq -S t -z log2 /dev/sd...",
     "Views the log 2 information of ZEMO SATA disks."},
    {"vorlinq -S t -z tail /dev/sd...",
     "Queries the tail information of ZEMO SATA disks."},
    {"vorlinq -S t -z head /dev/sd...",
     "Queries the head information of ZEMO SATA disks."},
    {"vorlinq -S t -z flag /dev/sd...",
     "Queries the flag information of ZEMO SATA disks."},
    {"vorlinq -S t -z wear /dev/sd...",
     "Queries the wear information of ZEMO SATA disks."},
    {"vorlinq -S t -z system /dev/sd...",
     "Queries the system information of ZEMO SATA disks."},
    {"vorlinq -S t -z blankcnt /dev/sd...",
     "Queries the blankcnt information of ZEMO SATA disks."},
    {"vorlinq -S t -z blank /dev/sd...",
     "Queries the blank information of ZEMO SATA disks."},
    {"vorlinq -S t -z badblock /dev/sd...",
     "Queries the badblock information of ZEMO SATA disks."},
    {"vorlinq -S t -z pend /dev/sd...",
     "Queries the pend information of ZEMO SATA disks."},
    {"vorlinq -S t -z a /dev/sd...",
     "Views all the log information of ZEMO SATA disks."},
    {"vorlinq -S t -z clean /dev/sd...",
     "Clears the SMART information of ZEMO SATA disks."},
    {"vorlinq -S t -z trim /dev/sd...",
     "Trims an ZEMO SATA disk."},
    {"vorlinq -S t -z trimflag /dev/sd...",
     "Sets the default read information after an ZEMO SATA disk is trimed."},
};

constexpr HelpRow kHelpRowsFata[] = {
    {"vorlinq -A C /dev/sd...",
     "Disables the QAM of FATA disks."},
    {"vorlinq -A O /dev/sd...",
     "Enables the QAM of FATA disks."},
    {"vorlinq -A R -c mode /dev/sd...",
     "Views the world wide name (WWN) of FATA disks."},
    {"vorlinq -A W -c mode -C WWN /dev/sd...",
     "Sets the WWNs for FATA disks."},
    {"vorlinq -A f /dev/sd...",
     "Views the conversion board log information of FATA disks."},
    {"vorlinq -A r /dev/sd...",
     "Views the conversion board firmware version of FATA disks."},
    {"vorlinq -f F -w FILE /dev/sd...",
     "Upgrades the conversion board firmware of FATA disks."},
};

// The -f q entry shows no device path because NeedsNoDevice lets that letter run without one.
// Entries for -T and -f are mixed here: sections follow the subject, not the option letter.
constexpr HelpRow kHelpRowsTest[] = {
    {"vorlinq -T u /dev/sd...",
     "Performs self-scan for disks."},
    {"vorlinq -T s /dev/sd...",
     "Checks whether alarms exist in the disk SMART information."},
    {"vorlinq -T B -B value /dev/sd...",
     "Performs a butterfly test."},
    {"vorlinq -T F -B value /dev/sd...",
     "Performs a full stroke test."},
    {"vorlinq -T L -B value /dev/sd...",
     "Performs a particle sweep test."},
    {"vorlinq -T K -B value /dev/sd...",
     "Tests high-end disk deployment scanning."},
    {"vorlinq -T P -B value /dev/sd...",
     "Performs the data test function."},
    {"vorlinq -T C /dev/sd...",
     "Clears the DRM log information of Western Digital SATA disks."},
    {"vorlinq -f q",
     "Views the health status of disks."},
    {"vorlinq -T S -B value /dev/sd...",
     "Obtains the BER of Seagate SATA disks."},
    {"vorlinq -T W -B value /dev/sd...",
     "Obtains the BER of Western Digital SATA disks."},
    {"vorlinq -f L -a LBA /dev/sd...",
     "Performs the LBA-to-CHS conversion for SAS disks."},
    {"vorlinq -f P -p CHS /dev/sd...",
     "Performs the CHS-to-LBA conversion for SAS disks."},
    {"vorlinq -f m -a LBA /dev/sd...",
     "Simulates disk bad sectors."},
};

// Sets the order of the printed sections. A table is printed through its entry here, and each span
// takes its length from its array, so adding a row needs no count to be changed.
constexpr HelpSection kHelpSections[] = {
    {"==================== GENERAL OPTIONS ====================", kHelpRowsGeneral, &kOptionLine},
    {"==================== SAS/SATA/PCIe DISK ====================", kHelpRowsDisks, &kEntry},
    {"======================== SAS DISK ========================", kHelpRowsSas, &kEntry},
    {"======================= ZEMO SAS/PCIe DISK =====================", kHelpRowsZemoSas, &kEntry},
    {"======================= PCIe DISK =====================", kHelpRowsPcie, &kEntry},
    {"======================== SATA DISK =======================", kHelpRowsSata, &kEntry},
    {"====================== SSD SATA DISK =====================", kHelpRowsSsdSata, &kEntry},
    {"====================== ZEMO SATA DISK ====================", kHelpRowsZemoSata, &kZemoSataEntry},
    {"======================== FATA DISK =======================", kHelpRowsFata, &kEntry},
    {"========================== TEST ==========================", kHelpRowsTest, &kEntry},
};

// Appends one cell, cut at each '\n', with the first, second and later lines indented by their own
// widths. Each line ends in '\n', the last one too, so the next cell starts on a fresh line. With
// indents 0, 18 and 11, "a\nb\nc" comes out as a at the margin, b after 18 blanks and c after 11.
void AppendLines(std::string& out, const char* cell, int firstIndent, int secondIndent, int laterIndent) {
    int lineNo = 0;
    const char* line = cell;
    for (;;) {
        const char* end = std::strchr(line, '\n');
        std::size_t n = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        int indent = lineNo == 0 ? firstIndent : lineNo == 1 ? secondIndent : laterIndent;
        // An empty line gets no indent, so a blank line carries no trailing blanks. The append
        // call takes the count first and the character second.
        if (n > 0) out.append(static_cast<std::size_t>(indent), ' ');
        out.append(line, n);
        out.push_back('\n');
        // The test follows the output, so an empty cell still yields one line. This is what makes
        // the "" row of the general section a blank line; a cell ending in '\n' would add an empty
        // line in the same way.
        if (end == nullptr) break;
        line = end + 1;
        ++lineNo;
    }
}

}  // namespace

void PrintVersion() {
    ConsolePrint("--------------------- Version P400.020.020 SVN:2291 For %s at 2020.01.09 16:15 -------------------\n",
                 kPlatform);
}

std::string HelpText() {
    std::string out;
    out += "\n  Usage : vorlinq [option] device\n  Note  : the default log directory is /tmp/\n";
    for (const HelpSection& section : kHelpSections) {
        // Every earlier piece already ends in '\n', so this one yields an empty line above the
        // header; the two after the header give one below it.
        out += '\n';
        out += section.header;
        out += "\n\n";
        for (const HelpRow& row : section.rows) {
            const HelpLayout& layout = row.layout != nullptr ? *row.layout : *section.layout;
            AppendLines(out, row.form, layout.formIndent, layout.formSecondIndent, layout.formLaterIndent);
            // The null test is needed because AppendLines cannot take a null cell. Passing the
            // same indent three times keeps a long description in one column, as with the three
            // lines of SCAN -s at 12 blanks.
            if (row.description != nullptr)
                AppendLines(out, row.description, layout.descriptionIndent, layout.descriptionIndent,
                            layout.descriptionIndent);
        }
    }
    out += '\n';
    // The count comes first. With the arguments swapped it would still compile and give 45 letters
    // D, since '-' is 45 and 68 is 'D' in ASCII.
    out.append(68, '-');
    out += '\n';
    return out;
}

// The text goes in as an argument and not as the format, so a percent sign in a table would be
// printed as it is. The temporary string lives until the call has returned, which keeps the c_str
// pointer valid.
void PrintHelp() { ConsolePrint("%s", HelpText().c_str()); }

namespace {

// Counts the closing zero, so the longest path taken has 1023 characters.
constexpr std::size_t kImagePathSize = 1024;
// A file shorter than this is refused, although the signature and version take up just its first
// 12 bytes.
constexpr std::size_t kImageHeaderSize = 64;
// Both signatures have eight characters, so the version at offset 8 follows directly behind either
// of them.
constexpr const char kFirmwareSignature[] = "ZEMO1500";
constexpr const char kLoaderSignature[] = "QK4702T5";

// Owns one descriptor from construction to destruction, with -1 standing for no file. Callers test
// valid() before ReadUpTo, which passes fd_ on unchecked.
class ReadOnlyFile {
public:
    // Only a regular file is an image: a FIFO or a device named here must not block the run
    // or be read from.
    explicit ReadOnlyFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        // fstat asks about the descriptor already open, so the file tested is the file later read,
        // even if the path is replaced in between. O_NONBLOCK matters before this point: opening a
        // FIFO for reading would otherwise wait for a writer, and the test would not be reached.
        struct stat st;
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd_);
            // Marks the object as empty, so that valid() is false and the destructor does not
            // close the same number a second time, when it may belong to another file.
            fd_ = -1;
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool valid() const { return fd_ >= 0; }

    // Reads until size bytes arrived or the file ended; the count read.
    std::size_t ReadUpTo(std::uint8_t* buffer, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            // A read may deliver fewer bytes than asked for, so the next one continues behind
            // them: with 64 wanted and 40 received, the second call asks for 24 bytes at offset
            // 40.
            ssize_t n = read(fd_, buffer + got, size - got);
            // Interrupted by a signal before any byte arrived, so the same read is tried again;
            // this has to come before the next test, which treats a negative result as the end.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    int fd_;
};

}  // namespace

void QueryFirmwareVersionFromFile(const char* path) {
    // The null test has to come first, as strnlen must not be given null. strnlen looks at 1024
    // bytes at most, so an overlong path is refused without being measured to its end.
    if (path == nullptr || strnlen(path, kImagePathSize) >= kImagePathSize) {
        LOG_ERR("The file path is error!\n");
        return;
    }
    // A bare file name lies in the current directory; the canonical form needs a directory.
    char source[kImagePathSize + 2];
    // "fw.bin" becomes "./fw.bin". The two added characters are why source is two bytes larger: a
    // path of 1023 characters plus "./" and the closing zero fills its 1026 bytes exactly.
    if (std::strchr(path, '/') == nullptr)
        FormatText(source, sizeof source, "./%s", path);
    else
        CopyText(source, sizeof source, path);
    char canonical[kImagePathSize];
    if (GetCanonicalPath(source, canonical, sizeof canonical) == nullptr) {
        LOG_ERR("The file path is error!\n");
        return;
    }
    ReadOnlyFile file(canonical);
    if (!file.valid()) {
        // Also reached when the path opened but is no regular file, since ReadOnlyFile then
        // reports itself as not valid.
        ConsolePrint("open %s fail, please check it.\n", canonical);
        return;
    }
    std::uint8_t header[kImageHeaderSize] = {};
    // Requires the full 64 bytes, so that the signature and the version are taken from file data
    // and not from the zeros the buffer starts with.
    if (file.ReadUpTo(header, sizeof header) < sizeof header) {
        ConsolePrint("Read the version from %s fail.\n", canonical);
        return;
    }
    std::span<const std::uint8_t> image(header);
    // Either signature will do; the kind of image is not reported. A file with neither is turned
    // away before its bytes 8 to 11 could be shown as a version.
    if (!StartsWith(image, kFirmwareSignature) && !StartsWith(image, kLoaderSignature)) {
        ConsolePrint("%s is not valid.\n", canonical);
        return;
    }
    // Takes bytes 8 to 11 with the lowest first: 05 02 00 00 is 0x205 and prints as 0205. The
    // format pads to four digits but does not cut, so 0x12345 prints as 12345.
    ConsolePrint("the version of %s is %04x.\n", canonical, static_cast<unsigned>(bytes::GetLe32(image, 8)));
}
