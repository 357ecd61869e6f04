#include "pc/hardware/pic_model.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// The controller pair on its own, its inputs driven as a device drives them.
struct Pic {
  PicModel pic;
  unsigned Source(int irq) { return pic.AddSource(irq); }
  void Unmask(std::uint8_t master, std::uint8_t slave) {
    pic.Write(chips::pic::kMasterData, master);
    pic.Write(chips::pic::kSlaveData, slave);
  }
  std::uint8_t Read(std::uint16_t command, std::uint8_t ocw3) {
    pic.Write(command, ocw3);
    return pic.Read(command);
  }
  std::uint8_t MasterIrr() { return Read(chips::pic::kMasterCommand, 0x0A); }
  std::uint8_t MasterIsr() { return Read(chips::pic::kMasterCommand, 0x0B); }
  std::uint8_t SlaveIsr() { return Read(chips::pic::kSlaveCommand, 0x0B); }
};

TEST(PicModelTest, BootMasksAndVectorBases) {
  Pic p;
  EXPECT_EQ(p.pic.Read(chips::pic::kMasterData), PicModel::kMasterMaskAtBoot);
  EXPECT_EQ(p.pic.Read(chips::pic::kSlaveData), PicModel::kSlaveMaskAtBoot);
  EXPECT_FALSE(p.pic.InterruptRequested());
  p.Unmask(0x00, 0x00);
  const unsigned timer = p.Source(0), disk = p.Source(14);
  p.pic.SetSource(0, timer, true);
  p.pic.SetSource(14, disk, true);
  EXPECT_EQ(p.pic.Acknowledge(), 0x08);
  p.pic.Write(chips::pic::kMasterCommand, 0x20);
  EXPECT_EQ(p.pic.Acknowledge(), 0x76);
}

TEST(PicModelTest, EdgeTriggeredRequests) {
  Pic p;
  p.Unmask(0xFF, 0xFF);
  const unsigned com = p.Source(4);
  p.pic.SetSource(4, com, true);
  EXPECT_EQ(p.MasterIrr(), 0x10) << "a masked input still latches its edge";
  EXPECT_FALSE(p.pic.InterruptRequested());
  p.Unmask(0xEF, 0xFF);
  EXPECT_TRUE(p.pic.InterruptRequested());
  EXPECT_EQ(p.pic.Acknowledge(), 0x0C);
  EXPECT_EQ(p.MasterIrr(), 0x00);
  EXPECT_EQ(p.MasterIsr(), 0x10);
  p.pic.Write(chips::pic::kMasterCommand, 0x20);
  EXPECT_EQ(p.MasterIsr(), 0x00);
  EXPECT_FALSE(p.pic.InterruptRequested()) << "a line that stays high never fires again";
  p.pic.SetSource(4, com, false);
  p.pic.SetSource(4, com, true);
  EXPECT_TRUE(p.pic.InterruptRequested()) << "a new edge";
}

TEST(PicModelTest, ARequestThatGoesBeforeTheAcknowledgeIsSpurious) {
  Pic p;
  p.Unmask(0x00, 0x00);
  const unsigned com = p.Source(3), slaveDevice = p.Source(12);
  p.pic.SetSource(3, com, true);
  p.pic.SetSource(3, com, false);
  // With no request left, the master answers with its input 7 vector, 08h + 7, and sets no
  // in-service bit. That is why the test can go on to IRQ 12 without an EOI.
  EXPECT_EQ(p.pic.Acknowledge(), 0x0F);
  EXPECT_EQ(p.MasterIsr(), 0x00);
  p.pic.SetSource(12, slaveDevice, true);
  EXPECT_TRUE(p.pic.InterruptRequested());
  EXPECT_EQ(p.pic.Acknowledge(), 0x74);
  EXPECT_EQ(p.SlaveIsr(), 0x10);
  // A slave interrupt is in service on both chips: bit 4 on the slave for IRQ 12, and bit 2 on the
  // master for the cascade.
  EXPECT_EQ(p.MasterIsr(), 0x04);
}

TEST(PicModelTest, PriorityAndEndOfInterrupt) {
  Pic p;
  p.Unmask(0x00, 0x00);
  const unsigned irq3 = p.Source(3), irq4 = p.Source(4), irq1 = p.Source(1);
  p.pic.SetSource(4, irq4, true);
  p.pic.SetSource(3, irq3, true);
  EXPECT_EQ(p.pic.Acknowledge(), 0x0B) << "IRQ 3 before IRQ 4";
  EXPECT_FALSE(p.pic.InterruptRequested()) << "IRQ 4 waits for the EOI of IRQ 3";
  p.pic.SetSource(1, irq1, true);
  EXPECT_EQ(p.pic.Acknowledge(), 0x09) << "a higher priority nests";
  EXPECT_EQ(p.MasterIsr(), 0x0A);
  p.pic.Write(chips::pic::kMasterCommand, 0x20);  // non-specific: the highest, IRQ 1
  EXPECT_EQ(p.MasterIsr(), 0x08);
  p.pic.Write(chips::pic::kMasterCommand, 0x63);  // specific EOI for IRQ 3
  EXPECT_EQ(p.MasterIsr(), 0x00);
  EXPECT_EQ(p.pic.Acknowledge(), 0x0C);
}

TEST(PicModelTest, SlaveNeedsCascadeAndBothEois) {
  Pic p;
  p.Unmask(0x04, 0x00);  // the cascade input masked
  const unsigned device = p.Source(10);
  p.pic.SetSource(10, device, true);
  EXPECT_FALSE(p.pic.InterruptRequested());
  p.Unmask(0x00, 0x00);
  EXPECT_EQ(p.pic.Acknowledge(), 0x72);
  p.pic.SetSource(10, device, false);
  p.pic.SetSource(10, device, true);
  EXPECT_FALSE(p.pic.InterruptRequested()) << "the slave's IRQ 10 is still in service";
  p.pic.Write(chips::pic::kSlaveCommand, 0x20);
  EXPECT_FALSE(p.pic.InterruptRequested()) << "master input 2 is still in service";
  p.pic.Write(chips::pic::kMasterCommand, 0x20);
  EXPECT_TRUE(p.pic.InterruptRequested());
}

TEST(PicModelTest, SharedInputIsTheOrOfItsSources) {
  Pic p;
  p.Unmask(0x00, 0x00);
  const unsigned com1 = p.Source(4), com3 = p.Source(4);
  p.pic.SetSource(4, com1, true);
  p.pic.SetSource(4, com3, true);
  // One source letting go leaves the input high; only when the last one drops does the line fall
  // and take the unacknowledged request with it.
  p.pic.SetSource(4, com1, false);
  EXPECT_EQ(p.MasterIrr(), 0x10) << "COM3 still holds the line";
  p.pic.SetSource(4, com3, false);
  EXPECT_EQ(p.MasterIrr(), 0x00);
}

TEST(PicModelTest, ReinitialisationTakesTheNewVectorBase) {
  Pic p;
  p.pic.Write(chips::pic::kMasterCommand, 0x11);  // ICW1: cascade, ICW4 follows
  p.pic.Write(chips::pic::kMasterData, 0x50);     // ICW2
  p.pic.Write(chips::pic::kMasterData, 0x04);     // ICW3
  p.pic.Write(chips::pic::kMasterData, 0x01);     // ICW4
  EXPECT_EQ(p.pic.Read(chips::pic::kMasterData), 0x00) << "initialisation clears the mask";
  p.pic.Write(chips::pic::kMasterData, 0xFE);
  EXPECT_EQ(p.pic.Read(chips::pic::kMasterData), 0xFE);
  const unsigned timer = p.Source(0);
  p.pic.SetSource(0, timer, true);
  EXPECT_EQ(p.pic.Acknowledge(), 0x50);
}

}  // namespace
}  // namespace pc
