#pragma once

// Reserving a file, reading it and saving new content in its place, as each
// system can do it safely. Both parts offer the same few names, which is all
// the configuration file updater uses:
//
//   struct WriteSeams;                       test seams; default: the real calls
//   enum class Availability;                 platform/Availability.h
//   class FileReservation {                  the file kept to ourselves
//       FileReservation(const std::filesystem::path&, const WriteSeams& = {});
//       bool held() const; Availability availability() const;
//       reason() const;                      why not held, in the user's words
//   };
//   std::size_t ReadReservedBytes(const FileReservation&, std::int64_t offset,
//                                 std::span<char> into, std::string_view shownPath);
//                                            a piece; fewer bytes only at the end
//   class ReplacementFile {                  new content, all or nothing
//       ReplacementFile(const FileReservation&, std::int64_t oldSize,
//                       std::string_view shownPath, WriteSeams = {});
//                                            the old bytes: the oldSize read
//       void write(std::string_view bytes);  throws PlatformError
//       void copyRange(std::int64_t offset, std::int64_t length);
//                                            old bytes appended, file to file
//                                            where the system can (POSIX)
//       std::size_t readOld(std::int64_t offset, std::span<char> into);
//                                            old bytes, wherever kept now
//       bool commit();                       false: the reservation was lost
//       const std::string& refusal() const;  why commit() refused, when not lost
//       notices() const;                     what the user is told once
//   };
//   std::vector<std::string> RollBackInterruptedSave(FileReservation&);
//                                            a killed in-place save undone
#if defined(_WIN32)
#include "platform/win32/FileReservation.h"
#include "platform/win32/ReplacementFile.h"
#include "platform/win32/SaveCopy.h"
#else
#include "platform/posix/FileReservation.h"
#include "platform/posix/ReplacementFile.h"
#include "platform/posix/SaveCopy.h"
#endif
