#pragma once

// Reserving a file, reading it and saving new content in its place, as each
// system can do it safely. Both parts offer the same few names, which is all
// the configuration file updater uses:
//
//   struct WriteSeams;                       test seams; default: the real calls
//   enum class Availability;                 Available, Missing, NotRegular,
//                                            NotWritable, InUse
//   class FileReservation {                  the file kept to ourselves
//       FileReservation(const std::filesystem::path&, const WriteSeams& = {});
//       bool held() const; Availability availability() const;
//   };
//   std::string ReadReservedFile(const FileReservation&, std::string_view shownPath);
//   class ReplacementFile {                  new content, all or nothing
//       ReplacementFile(const FileReservation&, std::string_view oldBytes,
//                       std::string_view shownPath, WriteSeams = {});
//       void write(std::string_view bytes);  throws PlatformError
//       bool commit();                       false: the reservation was lost
//   };
#if defined(_WIN32)
#include "platform/win32/FileReservation.h"
#include "platform/win32/ReplacementFile.h"
#else
#include "platform/posix/FileReservation.h"
#include "platform/posix/ReplacementFile.h"
#endif
