#pragma once

#include <cstdint>

// The Telnet COM port control option (RFC 2217): option number, the
// commands a client sends, and the bits of the server's notifications. A
// server answers a client's command with the command's code plus 100.
namespace rocof::com_port {

constexpr std::uint8_t Option = 44;

constexpr std::uint8_t SetBaudRate = 1;  // 4 bytes, most significant first
constexpr std::uint8_t SetDataSize = 2;
constexpr std::uint8_t SetParity = 3;
constexpr std::uint8_t SetStopSize = 4;
constexpr std::uint8_t SetControl = 5;
constexpr std::uint8_t SetLineStateMask = 10;
constexpr std::uint8_t SetModemStateMask = 11;

constexpr std::uint8_t ServerOffset = 100;
constexpr std::uint8_t NotifyLineState = 6 + ServerOffset;
constexpr std::uint8_t NotifyModemState = 7 + ServerOffset;

// SET-PARITY values.
constexpr std::uint8_t ParityNone = 1;
constexpr std::uint8_t ParityOdd = 2;
constexpr std::uint8_t ParityEven = 3;
constexpr std::uint8_t ParityMark = 4;
constexpr std::uint8_t ParitySpace = 5;

// SET-CONTROL values.
constexpr std::uint8_t DtrOn = 8;
constexpr std::uint8_t RtsOn = 11;
constexpr std::uint8_t RtsOff = 12;

// Line-state bits.
constexpr std::uint8_t BreakDetected = 0x10;
constexpr std::uint8_t FramingError = 0x08;
constexpr std::uint8_t ParityError = 0x04;
constexpr std::uint8_t OverrunError = 0x02;
constexpr std::uint8_t LineErrors = BreakDetected | FramingError | ParityError | OverrunError;

// Modem-state bits.
constexpr std::uint8_t CarrierDetect = 0x80;
constexpr std::uint8_t DataSetReady = 0x20;
constexpr std::uint8_t ClearToSend = 0x10;
constexpr std::uint8_t HandshakeLines = CarrierDetect | DataSetReady | ClearToSend;

}  // namespace rocof::com_port
