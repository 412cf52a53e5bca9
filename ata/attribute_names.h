// Names and raw-value texts of SMART attributes. The names are one table for every disk with
// a few per-vendor overrides chosen by the disk code; the raw values of some attributes are
// packed fields rather than one number and have their own text.
#pragma once

#include <cstddef>
#include <cstdint>

struct SmartAttrName {
    std::uint8_t id;
    const char* name;
};

// Disk codes whose attribute names differ from the common table.
constexpr std::uint32_t kDiskCodeWdSata = 6;
constexpr std::uint32_t kDiskCodeToshibaSata = 10;
constexpr std::uint32_t kDiskCodeZemoSata = 12;
// The code used when the disk cannot be asked (generic SATA).
constexpr std::uint32_t kDiskCodeGenericSata = 2;

// The name of an attribute id for a disk code: the override of the code when it has one,
// else the common table, else "Unknown_Attribute". Never null.
const char* SmartAttributeName(std::uint8_t id, std::uint32_t diskCode);

// "%3hu %s" of id and name, at most 63 characters.
constexpr std::size_t kSmartLabelSize = 64;
void SmartAttributeLabel(std::uint8_t id, std::uint32_t diskCode, char* label, std::size_t labelSize);

// The text of a 6-byte little-endian raw value for an attribute id, at most 47 characters.
constexpr std::size_t kSmartRawTextSize = 48;
void SmartRawText(std::uint8_t id, const std::uint8_t raw[6], char* text, std::size_t textSize);

// The tables themselves, for those that list them.
struct SmartNameTable {
    const SmartAttrName* rows;
    std::size_t count;
};
SmartNameTable SmartAttrNames();
SmartNameTable ZemoSmartAttrNames();
