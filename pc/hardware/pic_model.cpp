#include "pc/hardware/pic_model.h"

#include <bit>
#include <cassert>

namespace pc {
namespace {

using namespace chips::pic;

// Each controller answers at a command port and the data port after it.
bool IsDataPort(std::uint16_t port) {
  return port == kMasterData || port == kSlaveData;
}

std::uint8_t Bit(int input) {
  return static_cast<std::uint8_t>(1u << input);
}

}  // namespace

int PicModel::Chip::PendingInput() const {
  const unsigned requests = irr & static_cast<std::uint8_t>(~imr);
  if (requests == 0) return -1;
  const int highest = std::countr_zero(requests);
  // Everything from an input in service down waits for that one's EOI.
  if (isr != 0 && std::countr_zero(static_cast<unsigned>(isr)) <= highest) return -1;
  return highest;
}

bool PicModel::Chip::SetInput(int input, bool level) {
  const bool was = (inputs & Bit(input)) != 0;
  if (level == was) return false;
  if (level) {
    inputs |= Bit(input);
    irr |= Bit(input);
  } else {
    // An edge-triggered request must last until the acknowledge.
    inputs &= static_cast<std::uint8_t>(~Bit(input));
    irr &= static_cast<std::uint8_t>(~Bit(input));
  }
  return true;
}

void PicModel::Chip::NonSpecificEoi() {
  // The highest priority in service is the lowest bit set.
  isr &= static_cast<std::uint8_t>(isr - 1);
}

void PicModel::Chip::Command(std::uint8_t value) {
  if (value & icw1::kInitialise) {
    // Initialisation clears the mask and the in-service bits and forgets the input edges.
    imr = 0;
    isr = 0;
    irr = 0;
    inputs = 0;
    readIsr = false;
    autoEoi = false;
    expectIcw3 = (value & icw1::kSingle) == 0;
    expectIcw4 = (value & icw1::kNeedsIcw4) != 0;
    initStep = 2;
    return;
  }
  if (value & ocw3::kSelect) {
    if (value & ocw3::kReadRegister) readIsr = (value & ocw3::kReadIsrBit) != 0;
    return;  // special mask and poll modes are not used on a PC
  }
  const std::uint8_t level = value & ocw2::kLevelMask;
  switch (value & ocw2::kCommandMask) {
    case ocw2::kNonSpecificEoi:
    case ocw2::kRotateNonSpecificEoi:  // priorities stay fixed; the EOI part still counts
      NonSpecificEoi();
      break;
    case ocw2::kSpecificEoi:
    case ocw2::kRotateSpecificEoi:
      isr &= static_cast<std::uint8_t>(~Bit(level));
      break;
    default:
      break;  // rotation and priority commands: priorities stay fixed
  }
}

void PicModel::Chip::Data(std::uint8_t value) {
  switch (initStep) {
    case 2:
      vectorBase = value & icw2::kVectorBaseMask;
      initStep = expectIcw3 ? 3 : (expectIcw4 ? 4 : 0);
      return;
    case 3:
      initStep = expectIcw4 ? 4 : 0;  // the cascade wiring is fixed on a PC/AT
      return;
    case 4:
      autoEoi = (value & icw4::kAutoEoi) != 0;
      initStep = 0;
      return;
    default:
      imr = value;
  }
}

PicModel::PicModel() {
  master_.vectorBase = kMasterVectorBase;
  slave_.vectorBase = kSlaveVectorBase;
  master_.imr = kMasterMaskAtBoot;
  slave_.imr = kSlaveMaskAtBoot;
}

void PicModel::UpdateCascadeAndOutput() {
  master_.SetInput(kCascadeIrq, slave_.PendingInput() >= 0);
  UpdateOutput();
}

void PicModel::UpdateOutput() {
  // Edge-triggered: a request lasts only while its input is high.
  assert((master_.irr & ~master_.inputs) == 0 && (slave_.irr & ~slave_.inputs) == 0);
  // Whoever changed the slave brought the cascade input up to date first.
  assert(((master_.inputs & Bit(kCascadeIrq)) != 0) == (slave_.PendingInput() >= 0));
  requested_ = master_.PendingInput() >= 0;
}

std::uint8_t PicModel::Read(std::uint16_t port) {
  Chip& chip = ChipAt(port);
  if (IsDataPort(port)) return chip.imr;
  return chip.readIsr ? chip.isr : chip.irr;
}

void PicModel::Write(std::uint16_t port, std::uint8_t value) {
  WriteAt(port, value);
}

template <std::uint16_t kPort>
void PicModel::WritePort(void* device, std::uint16_t, std::uint8_t value) {
  static_cast<PicModel*>(static_cast<IoDevice*>(device))->WriteAt(kPort, value);
}

PortAccess PicModel::AccessFor(std::uint16_t port) {
  const PortAccess generic = IoDevice::AccessFor(port);
  switch (port) {
    case kMasterCommand:
      return {generic.read, &WritePort<kMasterCommand>};
    case kMasterData:
      return {generic.read, &WritePort<kMasterData>};
    case kSlaveCommand:
      return {generic.read, &WritePort<kSlaveCommand>};
    case kSlaveData:
      return {generic.read, &WritePort<kSlaveData>};
    default:
      return generic;
  }
}

inline void PicModel::WriteAt(std::uint16_t port, std::uint8_t value) {
  Chip& chip = ChipAt(port);
  if (IsDataPort(port)) {
    chip.Data(value);
  } else {
    chip.Command(value);
  }
  // The slave's request reaches the master through the cascade input; the master's own
  // registers reach only its output, unless its initialisation forgot the cascade's edge.
  const bool masterInitialised =
      &chip == &master_ && !IsDataPort(port) && (value & icw1::kInitialise);
  if (&chip == &slave_ || masterInitialised) {
    UpdateCascadeAndOutput();
  } else {
    UpdateOutput();
  }
}

unsigned PicModel::AddSource(int irq) {
  assert(irq >= 0 && irq < kIrqCount);
  unsigned& count = sourceCount_[static_cast<std::size_t>(irq)];
  assert(count < sizeof(unsigned) * 8 && "more sources on one input than bits to tell them");
  return 1u << count++;
}

void PicModel::SetSource(int irq, unsigned sourceBit, bool level) {
  assert(irq >= 0 && irq < kIrqCount);
  assert(std::has_single_bit(sourceBit) &&
         sourceBit >> sourceCount_[static_cast<std::size_t>(irq)] == 0 &&
         "a source AddSource gave for this input");
  unsigned& sources = sources_[static_cast<std::size_t>(irq)];
  sources = level ? (sources | sourceBit) : (sources & ~sourceBit);
  // Another source on the same input, or the same level again: nothing the CPU sees changes.
  const bool high = sources != 0;
  if (irq >= kFirstSlaveIrq) {
    if (slave_.SetInput(irq - kFirstSlaveIrq, high)) UpdateCascadeAndOutput();
  } else if (master_.SetInput(irq, high)) {
    UpdateOutput();  // the slave and the cascade input are as they were
  }
}

std::uint8_t PicModel::Acknowledge() {
  const int input = master_.PendingInput();
  if (input < 0) return static_cast<std::uint8_t>(master_.vectorBase + kSpuriousInput);
  master_.irr &= static_cast<std::uint8_t>(~Bit(input));
  if (!master_.autoEoi) master_.isr |= Bit(input);
  std::uint8_t vector = static_cast<std::uint8_t>(master_.vectorBase + input);
  if (input == kCascadeIrq) {
    const int slaveInput = slave_.PendingInput();
    if (slaveInput < 0) {
      vector = static_cast<std::uint8_t>(slave_.vectorBase + kSpuriousInput);
    } else {
      slave_.irr &= static_cast<std::uint8_t>(~Bit(slaveInput));
      if (!slave_.autoEoi) slave_.isr |= Bit(slaveInput);
      vector = static_cast<std::uint8_t>(slave_.vectorBase + slaveInput);
    }
    UpdateCascadeAndOutput();
    return vector;
  }
  UpdateOutput();  // the slave is as it was, and so is the cascade input
  return vector;
}

bool PicModel::InService(std::uint8_t vector) {
  for (const Chip* chip : {&master_, &slave_}) {
    const int input = vector - chip->vectorBase;
    if (input >= 0 && input < kInputsPerChip) return (chip->isr & Bit(input)) != 0;
  }
  return false;
}

void PicModel::EndOfInterrupt(std::uint8_t vector) {
  const int slaveInput = vector - slave_.vectorBase;
  if (slaveInput >= 0 && slaveInput < kInputsPerChip) slave_.NonSpecificEoi();
  master_.NonSpecificEoi();
  UpdateCascadeAndOutput();
}

}  // namespace pc
