/*
 * Wraps a source stream so that the inflater reads decrypted bytes. VerifyHeader must succeed
 * first: it takes the encryption header from the source, keys the engine from the passphrase and
 * checks the header against checkValue. After that, Read decrypts each chunk in place. Seek and
 * Size go straight to the source, so positions and sizes count encrypted bytes, including the
 * header.
 */
#include "unzip/VzDfCryS.h"

#include <utility>

#include "unzip/VzExcept.h"

namespace vantor {

TVzDfDecryptStream::TVzDfDecryptStream(TVzStream* source, std::string passphrase,
                                       uint32_t checkValue)
    : source_(source), passphrase_(std::move(passphrase)), checkValue_(checkValue) {}

bool TVzDfDecryptStream::VerifyHeader() {
  if (passphrase_.empty())
    throw EVzProgrammingError("TVzZipDecryptEngine.VerifyHeader: need a passphrase");
  // Cleared first so that a failed or repeated verification leaves reads refused.
  ready_ = false;
  uint8_t header[TVzZipDecryptEngine::kHeaderSize];
  int64_t got = 0;
  // The source may return fewer bytes than asked, so reads repeat until the header is full or the
  // source returns zero or less.
  while (got < TVzZipDecryptEngine::kHeaderSize) {
    const int64_t n = source_->Read(header + got, TVzZipDecryptEngine::kHeaderSize - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < TVzZipDecryptEngine::kHeaderSize) {
    // Too short to hold a header: the data is cut, not the passphrase wrong.
    source_->Seek(-got, TSeekOrigin::soCurrent);
    throw EReadError("Stream read error");
  }
  engine_.InitKeys(passphrase_);
  if (engine_.DecryptHeader(header, checkValue_)) {
    ready_ = true;
    return true;
  }
  // Rewinds by exactly the bytes taken, so the caller can try again from the same position.
  source_->Seek(-got, TSeekOrigin::soCurrent);
  return false;
}

int64_t TVzDfDecryptStream::Read(void* buffer, int64_t count) {
  if (!ready_)
    throw EVzProgrammingError("TVzDfDecryptStream.Read: the stream header has not been verified");
  const int64_t got = source_->Read(buffer, count);
  // Only the bytes actually returned are decrypted, which keeps the engine's running state in step
  // with the stream; a result of zero or less leaves both untouched.
  if (got > 0) engine_.Decrypt(static_cast<uint8_t*>(buffer), static_cast<size_t>(got));
  return got;
}

int64_t TVzDfDecryptStream::Write(const void*, int64_t) {
  throw EVzProgrammingError("TVzDfDecryptStream.Write: the stream is read-only");
}

int64_t TVzDfDecryptStream::Seek(int64_t offset, TSeekOrigin origin) {
  return source_->Seek(offset, origin);
}

int64_t TVzDfDecryptStream::Size() {
  return source_->Size();
}

}  // namespace vantor
