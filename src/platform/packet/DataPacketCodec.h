// Reading and writing the client dataset's data packet in its two encodings, the XML form and
// the binary form. The readers take untrusted bytes (a web server's reply): anything malformed,
// truncated or inconsistent is an EDatabaseError "Pacote de dados inválido: ..." that says what
// and where, never an over-read; they are the entry points for fuzzing too.
#pragma once

#include <memory>
#include <string>

#include "platform/dataset/DataPacket.h"

// The form that the first bytes tell (PacketForm.h), or an error when they tell neither. Usable
// directly as a TClientDataSet::TPacketDecoder.
std::shared_ptr<const TDataPacket> DecodeDataPacket(const std::string& bytes);
std::shared_ptr<const TDataPacket> DecodeXmlPacket(const std::string& bytes);
std::shared_ptr<const TDataPacket> DecodeBinaryPacket(const std::string& bytes);

// The same readers within other bounds than those of a reply (TPacketLimits::ForReplies, which
// the three above apply).
std::shared_ptr<const TDataPacket> DecodeDataPacketWithin(const std::string& bytes,
                                                          const TPacketLimits& limits);

// Whether the bytes begin with the binary form's magic number.
bool IsBinaryPacket(const std::string& bytes);

// The writers: every row with status 0, no change log. EDatabaseError when a field's type has no
// place in a packet or a value cannot be written (a date outside the years 1 to 9999, ...).
// threads: a large packet's rows may be written on that many threads at once.
std::string EncodeXmlPacket(const TDataPacket& packet, unsigned threads = 1);
std::string EncodeBinaryPacket(const TDataPacket& packet);
