// The UART layer's start: binds its operations into the DriverTable and frees its interrupt
// slots.
#include "serial/uart_layer.h"

namespace serial {

// Connects the driver to this UART implementation by storing function addresses in its dispatch
// table, so that calls made through the table reach the `uart::` operations. The table's
// character-output operation and its separate hook both start out as `PutChar`. The run ends by
// marking the interrupt slots free, so it belongs before the first open.
void SerialDriver::StartUartLayer() {
  table.openPortFull = &uart::OpenPortFull;
  table.openPort = &uart::OpenPort;
  table.closePort = &uart::ClosePort;
  table.setLineParams = &uart::SetLineParams;
  table.getLineParams = &uart::GetLineParams;
  table.setModemControl = &uart::SetModemControl;
  table.getModemControl = &uart::GetModemControl;
  table.getChar = &uart::GetChar;
  table.peekChar = &uart::PeekChar;
  table.putChar = &uart::PutChar;
  table.kickTransmit = &uart::KickTransmit;
  table.charReady = &uart::CharReady;
  table.outputReady = &uart::OutputReady;
  table.sendBreak = &uart::SendBreak;
  table.enableInterrupts = &uart::EnableInterrupts;
  table.disableInterrupts = &uart::DisableInterrupts;
  table.saveUartState = &uart::SaveUartState;
  table.restoreUartState = &uart::RestoreUartState;
  table.reportError = &uart::ReportError;
  table.readLineStatus = &uart::ReadLineStatus;
  table.modemStatus = &uart::ModemStatus;
  table.setHardwareFlow = &uart::SetHardwareFlow;
  table.hardwareFlowState = &uart::HardwareFlowState;
  table.setSoftwareFlow = &uart::SetSoftwareFlow;
  table.softwareFlowState = &uart::SoftwareFlowState;
  table.setFlowChars = &uart::SetFlowChars;
  table.bufferCounts = &uart::BufferCounts;
  table.flushBuffers = &uart::FlushBuffers;
  table.setPortAddress = &uart::SetPortAddress;
  table.putCharHook = &uart::PutChar;
  // `OpenPort` takes the first entry that is false here, and close sets it back to false.
  intSlotTaken.fill(false);
}

}  // namespace serial
