// A read-only stream that decrypts a member encrypted with the traditional ZIP encryption
// while the inflater reads it.
#pragma once

#include <cstdint>
#include <string>

#include "unzip/VzStream.h"
#include "unzip/VzZipCry.h"

namespace vantor {

class TVzDfDecryptStream : public TVzStream {
 public:
  // source is not owned.  An empty passphrase is a programming error.
  TVzDfDecryptStream(TVzStream* source, std::string passphrase, uint32_t checkValue);

  // Reads and decrypts the 12-byte encryption header.  True: the stream is ready and reads
  // return plain bytes.  False: the source is moved back by the bytes taken and the stream
  // stays unready.
  bool VerifyHeader();

  // Reads from the source and decrypts in place; reading before a valid header is a
  // programming error.
  int64_t Read(void* buffer, int64_t count) override;
  // Writing is a programming error.
  int64_t Write(const void* buffer, int64_t count) override;
  // Passed through to the source.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

 private:
  TVzStream* source_;
  std::string passphrase_;
  uint32_t checkValue_;
  bool ready_ = false;
  TVzZipDecryptEngine engine_;
};

}  // namespace vantor
