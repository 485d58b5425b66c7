#pragma once

#include <string>

#include "common/result.h"

namespace rocof {

// What a TLS file given for the MQTT broker is said to hold.
enum class TlsFileHolds {
  Certificates,  // a CA file or a client certificate: PEM certificates
  PrivateKey,    // a client's key: a PEM private key without a pass phrase
};

// Whether the file at `path` is a plain file that holds what it is given
// for, as OpenSSL reads it when the broker is reached: at least one
// certificate, or a private key that needs no pass phrase (none could be
// typed in). Read at the start, so that a wrong file is told at once and
// not at the first connection; a FIFO is refused without waiting on it.
// `named` says what the file is for ("the CA file"); the problem names the
// file and the fault.
[[nodiscard]] Problem tlsFileProblem(const std::string& path, TlsFileHolds holds,
                                     const std::string& named);

}  // namespace rocof
