// The table of 30 replaceable port operations, slots 0..29 in order. The generic layer fills
// every slot but 18 with a default that sets status 8905 and answers false or 0; the UART
// layer then binds its own operations into all 30.
#pragma once

#include <cstdint>

#include "serial/port_record.h"

namespace serial {

struct DriverTable {
  using Port = PortRecord&;
  using Driver = SerialDriver&;

  // 0
  void (*openPortFull)(Driver, PortRecord*& port, std::uint8_t comIndex, std::int32_t baud,
                       std::uint8_t parity, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint16_t inSize, std::uint16_t outSize, std::uint16_t options);
  // 1
  void (*openPort)(Driver, PortRecord*& port, std::uint8_t comIndex, std::uint16_t inSize,
                   std::uint16_t outSize);
  // 2
  void (*closePort)(Driver, PortRecord*& port);
  // 3
  void (*setLineParams)(Driver, Port, std::int32_t baud, std::uint8_t parity, std::uint8_t dataBits,
                        std::uint8_t stopBits);
  // 4
  void (*getLineParams)(Driver, Port, std::int32_t& baud, std::uint8_t& parity,
                        std::uint8_t& dataBits, std::uint8_t& stopBits, bool fromHardware);
  // 5
  void (*setModemControl)(Driver, Port, bool dtr, bool rts);
  // 6
  void (*getModemControl)(Driver, Port, bool& dtr, bool& rts);
  // 7
  void (*getChar)(Driver, Port, std::uint8_t& ch);
  // 8: n = 1 is the next byte
  void (*peekChar)(Driver, Port, std::uint8_t& ch, std::uint16_t n);
  // 9
  void (*putChar)(Driver, Port, std::uint8_t c);
  // 10
  void (*kickTransmit)(Driver, Port);
  // 11
  bool (*charReady)(Driver, Port);
  // 12
  bool (*outputReady)(Driver, Port);
  // 13
  void (*sendBreak)(Driver, Port);
  // 14
  void (*enableInterrupts)(Driver, Port, bool hookVector);
  // 15
  void (*disableInterrupts)(Driver, Port, bool restoreVector);
  // 16
  void (*saveUartState)(Driver, Port, UartSavedState& state);
  // 17
  void (*restoreUartState)(Driver, Port, const UartSavedState& state);
  // 18: no default; empty until the UART layer binds it
  void (*reportError)(Driver, Port, std::uint16_t code);
  // 19
  std::uint8_t (*readLineStatus)(Driver, Port);
  // 20
  std::uint8_t (*modemStatus)(Driver, Port);
  // 21
  void (*setHardwareFlow)(Driver, Port, bool enable, std::uint16_t high, std::uint16_t low,
                          std::uint16_t flags);
  // 22
  std::uint8_t (*hardwareFlowState)(Driver, Port);
  // 23
  void (*setSoftwareFlow)(Driver, Port, bool enable, std::uint16_t high, std::uint16_t low,
                          std::uint8_t mode);
  // 24
  std::uint8_t (*softwareFlowState)(Driver, Port);
  // 25
  void (*setFlowChars)(Driver, Port, std::uint8_t xon, std::uint8_t xoff, bool resume);
  // 26
  void (*bufferCounts)(Driver, Port, std::uint16_t& inFree, std::uint16_t& outFree,
                       std::uint16_t& inUsed, std::uint16_t& outUsed);
  // 27
  void (*flushBuffers)(Driver, Port, bool input, bool output);
  // 28: no port
  void (*setPortAddress)(Driver, std::uint8_t comIndex, std::uint16_t base, std::uint8_t irq,
                         std::uint8_t vector);
  // 29: bound to PutChar; nothing in the system calls through it
  void (*putCharHook)(Driver, Port, std::uint8_t c);
};

inline constexpr int kDriverTableSlots = 30;
static_assert(sizeof(DriverTable) == kDriverTableSlots * sizeof(void (*)()),
              "one entry per slot, nothing else");

}  // namespace serial
