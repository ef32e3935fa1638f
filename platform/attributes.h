// The attribute word of a file as the program knows it: read-only, hidden, system and archive, and the
// directory bit, with the values Windows gives them; read and written by path.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace platform
{

// The attribute word as Windows reports it.
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrNormal = 0x80;

/// Reads a file's attribute word as Windows would report it: directory 0x10 from the type, read-only
/// when the mode has no write bit, hidden/system/archive (and read-only) from the file's DOS attribute
/// record, hidden also for a name that begins with ".". Links are followed. One statx, one record read.
/// Returns platform::kInvalidAttributes when the path does not exist, and also for a FIFO, socket or device:
/// those are never files here. So a word that is valid and lacks platform::kAttrDirectory means "an
/// existing regular file", and this call alone answers FileExists as well. Never throws.
uint32_t GetAttributeWord(const wxString& path);

/// Gives a file or folder the read-only, hidden, system and archive bits of `attributes`
/// (platform::kAttrNormal alone means none of them); other bits are ignored. Only bits whose reading
/// changes are written, so writing back the word GetAttributeWord gave changes nothing on disk.
/// Read-only goes into the write bits (and into the DOS attribute record when the file has one or gets
/// one); hidden, system and archive go into the record. A dot-file always reads hidden: clearing hidden
/// there clears only the record's bit.
/// Returns false when a bit could not be stored (LastError tells why: NotSupported where the file system
/// keeps no extended attributes, AccessDenied for read-only on another user's file, NotFound, Invalid for a
/// FIFO, socket or device or a record of a form this program does not understand); what could not be stored
/// is left as it was, the other bits are stored (read-only still changes where hidden cannot be set).
bool SetAttributeWord(const wxString& path, uint32_t attributes);

} // namespace platform
