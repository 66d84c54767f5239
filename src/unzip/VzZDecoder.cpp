// Password check of an encrypted member of the old methods.
//
// The 12-byte encryption header is random data whose last byte, once decrypted, repeats the
// most significant byte of the check value (the CRC-32, or the DOS time when the member has
// a data descriptor).  A wrong password therefore slips through once in 256 tries; the
// member's CRC check catches that later.  Every try starts from the same stream position and
// from freshly initialised keys, because decrypting the header advances the keys.
#include "unzip/VzZDecoder.h"

#include <utility>

#include "unzip/VzExcept.h"

namespace vantor {

TVzZDecoder::TVzZDecoder(std::string password, bool oneByteCheck, uint32_t checkValue,
                         TVzStream* stream, int retries, TVzPasswordRequest onPassword)
    : password_(std::move(password)),
      oneByteCheck_(oneByteCheck),
      checkValue_(checkValue),
      stream_(stream),
      retries_(retries),
      onPassword_(std::move(onPassword)) {}

void TVzZDecoder::VerifyHeader() {
  const int64_t start = stream_->Position();
  VzTryPasswords(password_, retries_, onPassword_, [&](const std::string& password) {
    password_ = password;
    engine_.InitKeys(password_);
    stream_->SetPosition(start);
    uint8_t header[TVzZipDecryptEngine::kHeaderSize];
    int64_t got = 0;
    while (got < TVzZipDecryptEngine::kHeaderSize) {
      const int64_t n = stream_->Read(header + got, TVzZipDecryptEngine::kHeaderSize - got);
      if (n <= 0) throw EVzReadError();
      got += n;
    }
    bool match = engine_.DecryptHeader(header, checkValue_);
    if (!oneByteCheck_)
      match = match && header[TVzZipDecryptEngine::kHeaderSize - 2] ==
                           static_cast<uint8_t>(checkValue_ >> 16);
    return match;
  });
}

}  // namespace vantor
