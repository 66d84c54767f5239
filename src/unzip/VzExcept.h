// Exceptions of the extraction engine.  Each class with a code takes its text from the
// message table, so a test can assert the exact reason and the exact words.
#pragma once

#include <stdexcept>
#include <string>

#include "unzip/VzConst.h"

namespace vantor {

class EVzException : public std::runtime_error {
 public:
  explicit EVzException(const std::string& message, int errorCode = 0)
      : std::runtime_error(message), ErrorCode(errorCode) {}
  int ErrorCode;
};

// An exception whose text is the table entry of its code.
template <int Code>
class EVzCoded : public EVzException {
 public:
  EVzCoded() : EVzException(LookupMessage(Code), Code) {}
};

using EVzZipVersion = EVzCoded<vzmNewerVersion>;
using EVzZipInvalidMethod = EVzCoded<vzmUnsupportedMethod>;
using EVzZipNoExtraction = EVzCoded<vzmNoExtraction>;
using EVzZipInvalidPassword = EVzCoded<vzmInvalidPassword>;
using EVzZipInvalidFactor = EVzCoded<vzmInvalidReduceFactor>;
using EVzUserAbort = EVzCoded<vzmUserAbort>;
using EVzZipBadSpanStream = EVzCoded<vzmSpanNeedsFileStream>;
using EVzNoSuchDirectory = EVzCoded<vzmNoSuchDirectory>;
using EVzBadStream = EVzCoded<vzmInvalidStream>;
using EVzZipBadCRC = EVzCoded<vzmBadCRC>;
using EVzFileNotFound = EVzCoded<vzmFileNotFound>;
using EVzZipInvalidLFH = EVzCoded<vzmInvalidLFH>;
using EVzNoArchive = EVzCoded<vzmNoArchive>;
using EVzZipInvalid = EVzCoded<vzmNotPKZip>;
using EVzReadError = EVzCoded<vzmReadError>;
using EVzUnhandledType = EVzCoded<vzmUnhandledType>;
using EVzNoCabinetDll = EVzCoded<vzmNoCabinetDll>;

// The progress callback of the inflater asked to stop; the inflater ends quietly.
class EVzAbortProgress : public EVzException {
 public:
  EVzAbortProgress() : EVzException(LookupMessage(vzmUserAbort)) {}
};

// Corrupted Deflate data, with the decoder's internal cause in the text.
class EVzInflateError : public EVzException {
 public:
  using EVzException::EVzException;
};

// The encryption header of a deflated member does not match the passphrase.
class EVzInflatePasswordError : public EVzException {
 public:
  using EVzException::EVzException;
};

// A misuse of an engine class by its caller (never caused by archive data).
class EVzProgrammingError : public EVzException {
 public:
  using EVzException::EVzException;
};

}  // namespace vantor
