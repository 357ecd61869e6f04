#include "pc/lines/line_stdio.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "pc/lines/line_stream.h"

namespace pc {
namespace {

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

class StdioLine : public SerialLine {
 public:
  explicit StdioLine(LineCoding coding) {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios raw = saved_;
      cfmakeraw(&raw);
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      restore_ = true;
    }
    const bool socket = IsSocket(STDIN_FILENO) && IsSocket(STDOUT_FILENO);
    stream_ = std::make_unique<StreamLine>(StreamEnds{STDIN_FILENO, STDOUT_FILENO, socket, false},
                                           StreamOptions{coding, {}});
  }

  ~StdioLine() override {
    stream_.reset();
    if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  StdioLine(const StdioLine&) = delete;
  StdioLine& operator=(const StdioLine&) = delete;

  void Send(std::span<const std::uint8_t> bytes) override { stream_->Send(bytes); }
  void Receive(std::vector<std::uint8_t>& into) override { stream_->Receive(into); }
  ModemInputs Inputs() override { return stream_->Inputs(); }
  void SetOutputs(bool, bool) override {}
  void SetFraming(std::uint32_t, std::uint8_t) override {}
  int EventDescriptor() const override { return stream_->EventDescriptor(); }
  void Finish() override { stream_->Finish(); }

 private:
  termios saved_{};
  bool restore_ = false;
  std::unique_ptr<StreamLine> stream_;
};

}  // namespace

std::unique_ptr<SerialLine> OpenStdioLine(LineCoding coding) {
  return std::make_unique<StdioLine>(coding);
}

}  // namespace pc
