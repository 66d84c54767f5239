// Message numbers of the extraction engine, their texts with a number filled in, and the shared
// percentage rule.
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Codes of the message table that the engine raises or writes.
enum VzMessageCode : int {
  vzmNewerVersion = 1,
  vzmUnsupportedMethod = 2,
  vzmNoExtraction = 3,
  vzmInvalidPassword = 4,
  vzmInvalidReduceFactor = 6,
  vzmUserAbort = 9,
  vzmInsertFloppy = 11,
  vzmInsertLastDisk = 12,
  vzmSpanNeedsFileStream = 13,
  vzmInsertDiskN = 14,
  vzmStreamWriteError = 18,
  vzmNoSuchDirectory = 19,
  vzmInvalidStream = 21,
  vzmBadCRC = 23,
  vzmFileNotFound = 25,
  vzmInvalidLFH = 26,
  vzmNoArchive = 27,
  vzmNotPKZip = 28,
  vzmReadError = 29,
  vzmUnhandledType = 35,
  vzmErrorCreatingLog = 38,
  vzmNoCabinetDll = 50,
  vzmSwsWriteNotAtEnd = 80,
  vzmSwsSeekFailed = 81,
  vzmSwsWriteFailed = 82,
  vzmSwsInvalidOrigin = 83,
  vzmSwsInvalidPosition = 84,
  vzmLogAdded = 310,
  vzmLogDeleted = 311,
  vzmLogExtracted = 312,
  vzmLogFreshened = 313,
  vzmLogMoved = 314,
  vzmLogReplaced = 315,
  vzmLogLogging = 316,
  vzmInvalidGzip = 400,
  vzmGzBadCRC = 401,
  vzmGzBadFileSize = 402,
  vzmUnhandledEntity = 513,
};

// Text of a message number; empty for a number the table does not hold.
std::string LookupMessage(int code);

// Replaces "%d" in a message pattern with a number.
std::string VzFormatNumber(const std::string& pattern, int number);

// Whole percentage of part in total, rounded down; 0 for a total of 0 or less,
// 100 once part reaches total.  Totals above 16,384,000 are scaled by 256 first.
int VzPercentage(int64_t part, int64_t total);

}  // namespace vantor
