// The two cascaded 8259A interrupt controllers of a PC/AT: the master at 20h/21h for IRQ 0-7,
// the slave at A0h/A1h for IRQ 8-15, feeding the master's input 2.
//
// Inputs are edge-triggered: a rising input sets its request bit, also while masked; the
// request must still be there when the CPU acknowledges, otherwise the acknowledge answers with
// the controller's IR7 vector and no in-service bit (a spurious interrupt). Priority is fully
// nested, IRQ 0 highest, the slave's eight inputs taking the place of master input 2.
//
// Devices and the CPU side call in from the CPU's thread only, as the machine's device models do.
#pragma once

#include <array>
#include <cstdint>

#include "chips/pic_8259.h"
#include "pc/hardware/io_bus.h"

namespace pc {

class PicModel final : public IoDevice {
 public:
  // As the BIOS leaves them: the timer, keyboard, cascade and floppy on the master, the clock,
  // the redirected IRQ 9, the coprocessor and the hard disk on the slave.
  static constexpr std::uint8_t kMasterMaskAtBoot = 0xB8;
  static constexpr std::uint8_t kSlaveMaskAtBoot = 0x9C;

  PicModel();

  std::uint8_t Read(std::uint16_t port) override;
  void Write(std::uint16_t port, std::uint8_t value) override;
  PortAccess AccessFor(std::uint16_t port) override;

  // One interrupt source on an IRQ input (0-15). Several sources on one input are ORed, as
  // two COM ports that share IRQ 4 are.
  void SetSource(int irq, unsigned sourceBit, bool level);
  // A new source bit for `irq`, for SetSource.
  unsigned AddSource(int irq);

  // Whether the master asks the CPU for an interrupt now. Cheap: for every instruction boundary.
  bool InterruptRequested() const { return requested_; }

  // The CPU's interrupt acknowledge: the vector number to run. A request that went away
  // before the acknowledge gives the IR7 vector of the controller that lost it, with no
  // in-service bit set (a spurious interrupt).
  std::uint8_t Acknowledge();

  // Whether `vector` belongs to an IRQ that is in service now (false for a spurious one).
  bool InService(std::uint8_t vector);
  // A non-specific EOI for `vector`'s IRQ on the controllers it went through, as a BIOS's
  // default handler gives one for an interrupt nobody claimed.
  void EndOfInterrupt(std::uint8_t vector);

 private:
  struct Chip {
    std::uint8_t irr = 0;
    std::uint8_t isr = 0;
    std::uint8_t imr = 0;
    std::uint8_t inputs = 0;  // the levels of the eight input lines
    std::uint8_t vectorBase = 0;
    bool readIsr = false;     // OCW3: reads of the command port give ISR, else IRR
    bool autoEoi = false;     // ICW4 bit 1
    int initStep = 0;         // 0 ready; 2, 3, 4: the next data write is that ICW
    bool expectIcw3 = false;  // ICW1 bit 1 clear: cascaded
    bool expectIcw4 = false;  // ICW1 bit 0

    // The highest-priority unmasked request above everything in service, or -1.
    int PendingInput() const;
    bool SetInput(int input, bool level);  // whether the input changed
    void Command(std::uint8_t value);
    void Data(std::uint8_t value);
    void NonSpecificEoi();
  };

  Chip& ChipAt(std::uint16_t port) { return port >= chips::pic::kSlaveCommand ? slave_ : master_; }
  void UpdateCascadeAndOutput();
  void UpdateOutput();  // the master's request to the CPU
  void WriteAt(std::uint16_t port, std::uint8_t value);
  // Each port's own function for the bus: the EOI at every interrupt's end comes through it.
  template <std::uint16_t kPort>
  static void WritePort(void* device, std::uint16_t port, std::uint8_t value);

  Chip master_;
  Chip slave_;
  std::array<unsigned, chips::pic::kIrqCount> sources_{};  // per IRQ: the source bits that are high
  std::array<unsigned, chips::pic::kIrqCount> sourceCount_{};
  bool requested_ = false;
};

// One device's output as a source on an IRQ input of the controllers, for the machine to wire
// the device's InterruptOutput to.
class PicInput {
 public:
  PicInput(PicModel& pic, int irq) : pic_(pic), irq_(irq), sourceBit_(pic.AddSource(irq)) {}

  void Set(bool level) { pic_.SetSource(irq_, sourceBit_, level); }
  int Irq() const { return irq_; }
  // An InterruptOutput's listener; `input` is a PicInput.
  static void SetLevel(void* input, bool level) { static_cast<PicInput*>(input)->Set(level); }

 private:
  PicModel& pic_;
  int irq_;
  unsigned sourceBit_;
};

}  // namespace pc
