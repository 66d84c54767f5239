// Extracting one ZIP member: output path, decoding by method, CRC check, date and attributes,
// passwords.  The component installs these as the archive's extraction hooks.
#pragma once

#include <string>

#include "unzip/VzStream.h"
#include "unzip/VzZipTyp.h"

namespace vantor {

// Writes member index under the archive's base directory by the output-path rules.  The
// file appears only when the member decoded completely with a matching CRC; a failed member
// leaves no file and an older file of that name as it was.  A CRC mismatch goes to the
// archive's failure handler (code 23) when there is one, else raises code 23.
void VzZipExtractToFile(TVzZipArchive& archive, int index, const std::string& name);

// Decodes member index into stream.  Returns false when the CRC did not match and the
// mismatch was reported to the archive's failure handler; raises code 23 without a handler.
bool VzZipExtractToStream(TVzZipArchive& archive, int index, TVzStream* stream);

// Compares the local header with the central record (code 26 when they differ) and decodes
// the member into a discarding stream.
void VzZipTestItem(TVzZipArchive& archive, int index);

// Points the archive's three hooks at the functions above.
void VzInstallZipExtraction(TVzZipArchive& archive);

}  // namespace vantor
