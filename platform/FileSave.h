#pragma once

// Reserving a file and reading it, as each system can do it safely; the
// reservation is what the save engine (config/save/Save.h) saves.
//
//   struct WriteSeams;                       test seams; default: the real calls
//   class FileReservation : SaveTarget {     the file kept to ourselves
//       FileReservation(const std::filesystem::path&, const WriteSeams& = {});
//       FileReservation(const std::filesystem::path&, LookOnly);
//                                            only looks, for recovery's verdict
//       bool held() const; Availability availability() const;
//       reason() const;                      why not held, in the user's words
//   };
//   the file's bytes are read through SaveTarget::file()
#if defined(_WIN32)
#include "platform/win32/FileReservation.h"
#else
#include "platform/posix/FileReservation.h"
#endif
